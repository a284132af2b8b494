class Point:
    def __init__(self):
        self.x = 0
        self.y = 0

point = Point()
i = 0
while i < 2000000:
    point.x = point.x + 1
    point.y = point.x - point.y
    i = i + 1
print(point.x, point.y)
