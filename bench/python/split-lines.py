import os

words = ["ka", "lomi", "ne", "rusa", "te", "vozi", "pado", "fe", "gu", "hijo", "bu", "sate"]
chunk = ""
for i in range(1, 17):
    line = " ".join(words[(i * k % 12)] for k in range(1, 4 + i % 5 + 1))
    chunk += line + "\n"
path = "split-lines.txt"
with open(path, "w") as f:
    f.write(chunk * 62500)

count = 0
with open(path) as f:
    for line in f:
        count += len(line.rstrip("\n").split(" "))
os.remove(path)
print(count)
