import re

from syllable_text import syllable_text

text = syllable_text(2500, 2, 2, "\n") * 100

counts = {}
for w in re.split("[ \n]", text):
    counts[w] = counts.get(w, 0) + 1
print(len(text), len(counts), counts.get("kalo"), counts.get(""))
