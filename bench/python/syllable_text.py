"""The sample text of the word-count and compress programs, made as their Zel
counterparts make it: lines of pseudo-random syllables from one small generator."""

SYLLABLES = ["ka", "lo", "mi", "ne", "ru", "sa", "te", "vo", "zi", "pa", "do", "fe", "gu", "hi", "jo", "bu"]


def syllable_text(words, least, spread, line_end):
    """`words` words of `least` to `least + spread - 1` syllables, every twelfth ending
    with `line_end`, the others with a space."""
    x = 1

    def next_random():
        nonlocal x
        x = (x * 75 + 74) % 65537
        return x

    chunk = []
    for i in range(1, words + 1):
        for _ in range(least + next_random() % spread):
            chunk.append(SYLLABLES[next_random() % 16])
        chunk.append(line_end if i % 12 == 0 else " ")
    return "".join(chunk)
