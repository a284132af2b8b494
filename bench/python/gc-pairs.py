import time

# A step that takes much longer than the others is a collection, which walks every pair
# live at the time.
count = 1000000
pairs = []
worst = 0.0
before = time.perf_counter()
for i in range(1, count + 1):
    pairs.append([i, i + 1])
    after = time.perf_counter()
    pause = after - before
    if pause > worst:
        worst = pause
    before = after
for i in range(count):
    pairs[i] = [i + 2, i + 1]
    after = time.perf_counter()
    pause = after - before
    if pause > worst:
        worst = pause
    before = after
print("pairs:", len(pairs), "worst ms:", round(1000 * worst, 1))
