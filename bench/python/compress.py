import zlib

from syllable_text import syllable_text

text = syllable_text(16000, 1, 4, ".\n") * 83
print(len(text), len(zlib.compress(text.encode(), 6)))
