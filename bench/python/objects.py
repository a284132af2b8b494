class Point:
    def __init__(self, x, y):
        self.x = x
        self.y = y

    def move(self, dx, dy):
        self.x = self.x + dx
        self.y = self.y + dy


objects = []
for i in range(1, 100001):
    objects.append(Point(i % 100, i % 7))
for o in objects:
    o.move(1, 2)
total = 0
for o in objects:
    total = total + o.x + o.y
print(len(objects), total)
