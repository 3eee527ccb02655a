#!/usr/bin/env python3
"""Writes kiwa_message.wav: a short two-note chime (16-bit mono, 22050 Hz)."""
import math
import struct
import wave
from pathlib import Path

RATE = 22050


def note(freq, seconds, volume):
    frames = int(RATE * seconds)
    for i in range(frames):
        t = i / RATE
        envelope = min(1.0, i / 200) * math.exp(-6.0 * t)
        tone = math.sin(2 * math.pi * freq * t) + 0.3 * math.sin(4 * math.pi * freq * t)
        yield volume * envelope * tone / 1.3


def main():
    samples = list(note(880.0, 0.12, 0.5)) + list(note(1318.5, 0.28, 0.5))
    out = Path(__file__).with_name("kiwa_message.wav")
    with wave.open(str(out), "wb") as wav:
        wav.setnchannels(1)
        wav.setsampwidth(2)
        wav.setframerate(RATE)
        wav.writeframes(b"".join(struct.pack("<h", int(s * 32767)) for s in samples))


if __name__ == "__main__":
    main()
