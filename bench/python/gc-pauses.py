import time

# Each step replaces one of the live strings by a new one, so the garbage grows while the
# live set stays the same; a step that takes much longer than the others is a collection.
size = 10000
live = [str(i) for i in range(1, size + 1)]
steps = 3000000
over_half = over_one = 0
worst = 0.0
before = time.perf_counter()
for n in range(1, steps + 1):
    live[n % size] = str(n)
    after = time.perf_counter()
    pause = after - before
    if pause > 0.0005:
        over_half += 1
        if pause > 0.001:
            over_one += 1
        if pause > worst:
            worst = pause
    before = after
print("steps over 0.5 ms:", over_half, "over 1 ms:", over_one, "worst ms:", round(1000 * worst, 1))
