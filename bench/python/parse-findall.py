import re

row = "The quick brown fox jumps over 12 lazy dogs; it's 3:45, said Anna-Maria.\n"
text = row * 136986
words = re.findall(r"[A-Za-z]+", text)
print(len(words), words[-1])
