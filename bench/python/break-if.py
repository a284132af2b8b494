n = 0
for _ in range(1000000):
    j = 0
    while True:
        j = j + 1
        if j == 4:
            break
    n = n + j
print(n)
