import zlib

syllables = ["ka", "lo", "mi", "ne", "ru", "sa", "te", "vo", "zi", "pa", "do", "fe", "gu", "hi", "jo", "bu"]
x = 1


def next_random():
    global x
    x = (x * 75 + 74) % 65537
    return x


chunk = []
for i in range(1, 16001):
    for _ in range(1 + next_random() % 4):
        chunk.append(syllables[next_random() % 16])
    chunk.append(".\n" if i % 12 == 0 else " ")
text = "".join(chunk) * 83
print(len(text), len(zlib.compress(text.encode(), 6)))
