i = 0
ring = 0
nth = 0
halves = 0
while i < 1000000:
    ring = ring + i % 7
    if 0 == i % 13:
        nth = nth + 1
    if 1.0 < (i * 0.5) % 2.5:
        halves = halves + 1
    i = i + 1
print(ring, nth, halves)
