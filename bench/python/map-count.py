m = {}
i = 0
while i < 3000000:
    k = i % 1000
    m[k] = 1 + m.get(k, 0)
    i = i + 1
print(len(m), m[7])
