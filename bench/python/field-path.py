class O:
    def __init__(self):
        self.x = 0.0
        self.v = 1.5


o = O()
for _ in range(5000000):
    o.x = o.x + o.v
print(o.x)
