def scaled(x, double=False):
    return x + x if double else x

i = 0
n = 0
while i < 3000000:
    n = n + scaled(1)
    n = n + scaled(1, double=True)
    i = i + 1
print(n)
