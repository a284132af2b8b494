h = list(range(1, 50001))
for i in range(1, 10001):
    h.insert(0, -i)
    del h[0]
print(len(h), h.index(25000) + 1, h[0])
