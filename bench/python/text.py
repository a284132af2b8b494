parts = []
for i in range(1, 100001):
    parts.append("".join(["item ", str(i), ": value <", str(i % 97), ">\n"]))
text = "".join(parts)
up = text.upper()
up = up.replace("VALUE", "v")
opened = 0
s = up.find("<")
while s >= 0:
    opened = opened + 1
    s = up.find("<", s + 1)
closed = 0
s = up.find(">")
while s >= 0:
    closed = closed + 1
    s = up.find(">", s + 1)
print(len(text), len(up), opened, closed)
