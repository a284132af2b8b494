import re

syllables = ["ka", "lo", "mi", "ne", "ru", "sa", "te", "vo", "zi", "pa", "do", "fe", "gu", "hi", "jo", "bu"]
x = 1


def next_random():
    global x
    x = (x * 75 + 74) % 65537
    return x


chunk = []
for i in range(1, 2501):
    for _ in range(2 + next_random() % 2):
        chunk.append(syllables[next_random() % 16])
    chunk.append("\n" if i % 12 == 0 else " ")
text = "".join(chunk) * 100

counts = {}
for w in re.split("[ \n]", text):
    counts[w] = counts.get(w, 0) + 1
print(len(text), len(counts), counts.get("kalo"), counts.get(""))
