def sign(x):
    if x < 0:
        return -1
    if x == 0:
        return 0
    return 1

i = -2000000
n = 0
while i < 3000000:
    n = n + sign(i)
    i = i + 1
print(n)
