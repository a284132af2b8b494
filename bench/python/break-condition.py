n = 0
for _ in range(1000000):
    j = 0
    while j < 4:
        j = j + 1
    n = n + j
print(n)
