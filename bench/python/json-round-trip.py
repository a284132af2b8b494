import json

records = []
for i in range(1, 50001):
    records.append({"id": i, "name": "user" + str(i), "active": i % 2 == 1, "score": i % 1000, "tags": ["red", "blue"]})
text = json.dumps(records, separators=(",", ":"))
back = json.loads(text)
total = 0
for r in back:
    total += r["score"]
print(len(text), len(back), total, back[49999]["name"])
