x = 1


def next_random():
    global x
    x = (x * 75 + 74) % 65537
    return x


letters = "abcdefghijklmnopqrstuvwxyz"
lines = []
for _ in range(2000):
    parts = []
    for _ in range(2 + next_random() % 39):
        start = next_random() % 15
        n = next_random() % 12
        parts.append(letters[start:start + n])
        parts.append(";" if next_random() % 3 == 0 else ",")
    lines.append("".join(parts))
count = 0
for _ in range(200):
    for line in lines:
        count += len(line.split(",")) + len(line.split(";"))
print(count)
