class Counter:
    def __init__(self):
        self.total = 0

    def add_to(self, d):
        self.total = self.total + d

    def get(self):
        return self.total

counter = Counter()
i = 0
n = 0
while i < 2500000:
    counter.add_to(2)
    n = counter.get() - n
    i = i + 1
print(counter.total, n)
