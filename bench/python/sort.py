x = 1
y = 1


def next_random():
    global x, y
    x = (x * 75 + 74) % 65537
    y = (y * 171) % 30269
    return x * 30269 + y


numbers = []
for _ in range(200000):
    numbers.append(next_random())
words = []
for _ in range(100000):
    words.append("k" + str(next_random()))
numbers.sort()
words.sort()
print(numbers[0], numbers[99999], numbers[-1], words[0], words[49999], words[-1])
