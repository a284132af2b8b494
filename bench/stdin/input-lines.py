import sys

line = b"%s\n" % (b"0123456789" * 5)[:49]
block = line * 10000
for _ in range(500):
    sys.stdout.buffer.write(block)
