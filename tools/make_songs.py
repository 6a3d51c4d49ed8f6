#!/usr/bin/env python3
"""Writes the sample collection's three songs, 4-channel ProTracker modules ("M.K."):

  intro.mod     the Pelliwax signature tune, 4/4, C major, about half a minute before it loops
  LANTERN.MOD   the lantern waltz, 3/4, A minor
  frostbit.mod  "Frostbite", the test tune of issue 88's tracker review, 4/4 shuffle, E minor

All are made here from nothing: the instruments are single cycles of a pulse and a triangle
wave, 8-bit, looped; the tunes are the tables below. Channel 1 plays the melody, channel 2 the
bass, channel 3 the chords (one note with the arpeggio effect on every row), channel 4 the
melody again, softer and a few rows later, as an echo; in "Frostbite" channel 4 is a second
chord part instead, struck on the off-beats.

Usage: make_songs.py [DIRECTORY]   (default: the samples directory beside this script's)
The output is the same byte for byte on every run.
"""

import os
import struct
import sys

# Amiga periods of octaves 1 to 3 at finetune 0, the only notes a ProTracker module may hold.
NOTE_NAMES = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"]
PERIODS = [
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
]
ROWS = 64
CHANNELS = 4
SAMPLE_SLOTS = 31

# Instrument numbers (1-based) and their default volumes (0 to 64).
LEAD, BASS, PAD, ECHO = 1, 2, 3, 4
REST = None


def period(note):
    """The period of a note written "C-2", "G#1"."""
    octave = int(note[2])
    return PERIODS[(octave - 1) * 12 + NOTE_NAMES.index(note[:2])]


def pulse_cycle(length=32, high=12):
    """One cycle of a narrow pulse, its edges softened by averaging neighbours."""
    raw = [88 if i < high else -72 for i in range(length)]
    return [(raw[i - 1] + 2 * raw[i] + raw[(i + 1) % length]) // 4 for i in range(length)]


def triangle_cycle(length, amplitude=100):
    quarter = length // 4
    out = []
    for i in range(length):
        if i < quarter:
            v = i * amplitude // quarter
        elif i < 3 * quarter:
            v = amplitude - (i - quarter) * amplitude // quarter
        else:
            v = -amplitude + (i - 3 * quarter) * amplitude // quarter
        out.append(v)
    return out


def instruments():
    """(name, volume, signed bytes) for each instrument, in instrument-number order."""
    lead = pulse_cycle()
    return [
        ("pulse lead", 44, lead),
        ("triangle bass", 56, triangle_cycle(64)),
        ("triangle chords", 20, triangle_cycle(32, 90)),
        ("pulse echo", 14, lead),
    ]


class Pattern:
    def __init__(self):
        self.cells = [[(0, 0, 0, 0) for _ in range(CHANNELS)] for _ in range(ROWS)]

    def put(self, row, channel, note=None, instrument=0, effect=0, parameter=0):
        p = period(note) if note else 0
        self.cells[row][channel] = (instrument, p, effect, parameter)

    def put_effect(self, row, channel, effect, parameter):
        instrument, p, _, _ = self.cells[row][channel]
        self.cells[row][channel] = (instrument, p, effect, parameter)

    def encode(self):
        out = bytearray()
        for row in self.cells:
            for instrument, p, effect, parameter in row:
                out += bytes([
                    (instrument & 0xF0) | (p >> 8),
                    p & 0xFF,
                    ((instrument & 0x0F) << 4) | effect,
                    parameter,
                ])
        return bytes(out)


TONE_PORTAMENTO, SET_VOLUME, VOLUME_SLIDE, PATTERN_BREAK, SET_SPEED = 0x3, 0xC, 0xA, 0xD, 0xF


def write_melody(pattern, channel, instrument, notes, start=0, decay=1, end=ROWS):
    """Notes as (note or REST, rows) from row `start`; each note fades by `decay` per tick after
    its first row. Rows past `end` are dropped (the echo runs off the end of its pattern)."""
    row = start
    for note, length in notes:
        if row >= end:
            return
        if note is REST:
            pattern.put(row, channel, effect=SET_VOLUME, parameter=0)
        else:
            pattern.put(row, channel, note, instrument)
            for r in range(row + 1, min(row + length, end)):
                pattern.put_effect(r, channel, VOLUME_SLIDE, decay)
        row += length


def write_bass(pattern, channel, bars, bar_rows):
    """Each bar's bass as (note, row within the bar) pairs."""
    for bar, hits in enumerate(bars):
        for note, row in hits:
            pattern.put(bar * bar_rows + row, channel, note, BASS)


def write_chords(pattern, channel, bars, bar_rows, beats=None):
    """Each bar's chord as (root, arpeggio parameter); held for the bar, or struck on `beats`
    (rows within the bar) and held until the next beat."""
    for bar, (root, arpeggio) in enumerate(bars):
        base = bar * bar_rows
        strikes = beats if beats else [0]
        for i, beat in enumerate(strikes):
            until = strikes[i + 1] if i + 1 < len(strikes) else bar_rows
            pattern.put(base + beat, channel, root, PAD, 0x0, arpeggio)
            for r in range(base + beat + 1, base + until):
                pattern.put_effect(r, channel, 0x0, arpeggio)
        if beats and beats[0] != 0:
            pattern.put(base, channel, effect=SET_VOLUME, parameter=0)


MAJOR, MINOR = 0x47, 0x37


def signature_tune():
    """intro.mod: 4/4, 16 rows a bar, four bars a pattern; order A B A C."""
    bar = 16
    melodies = [
        [("G-2", 4), ("C-3", 4), ("E-3", 6), ("D-3", 2),
         ("C-3", 4), ("A-2", 4), ("E-3", 8),
         ("F-3", 4), ("E-3", 2), ("D-3", 2), ("C-3", 4), ("A-2", 4),
         ("B-2", 4), ("D-3", 4), ("G-2", 8)],
        [("A-2", 4), ("C-3", 4), ("F-3", 6), ("E-3", 2),
         ("D-3", 4), ("B-2", 4), ("G-3", 8),
         ("G-3", 4), ("F-3", 2), ("E-3", 2), ("B-2", 4), ("E-3", 4),
         ("C-3", 4), ("B-2", 2), ("A-2", 2), ("E-3", 8)],
        [("G-2", 4), ("C-3", 4), ("E-3", 6), ("D-3", 2),
         ("C-3", 4), ("A-2", 4), ("E-3", 8),
         ("F-3", 4), ("A-3", 4), ("G-3", 4), ("D-3", 4),
         ("C-3", 12), (REST, 4)],
    ]
    chords = [
        [("C-2", MAJOR), ("A-1", MINOR), ("F-1", MAJOR), ("G-1", MAJOR)],
        [("F-1", MAJOR), ("G-1", MAJOR), ("E-1", MINOR), ("A-1", MINOR)],
        [("C-2", MAJOR), ("A-1", MINOR), ("F-1", MAJOR), ("C-2", MAJOR)],
    ]
    fifths = {"C-2": "G-1", "A-1": "E-2", "F-1": "C-2", "G-1": "D-2", "E-1": "B-1"}
    patterns = []
    for number, (melody, progression) in enumerate(zip(melodies, chords)):
        p = Pattern()
        if number == 0:
            p.put(0, 3, effect=SET_SPEED, parameter=6)
        write_melody(p, 0, LEAD, melody, decay=1)
        roots = [root if root != "C-2" else "C-1" for root, _ in progression]
        bass = [[(root, 0), (root, 6), (fifths.get(chord, root), 8), (root, 12)]
                for root, (chord, _) in zip(roots, progression)]
        if number == 2:
            bass[3] = [("C-1", 0), ("G-1", 4), ("C-1", 8)]
        write_bass(p, 1, bass, bar)
        write_chords(p, 2, progression, bar)
        write_melody(p, 3, ECHO, melody, start=3, decay=1)
        patterns.append(p)
    return "pelliwax signature", [0, 1, 0, 2], patterns


def lantern_waltz():
    """LANTERN.MOD: 3/4, 12 rows a bar, four bars a pattern ended by a pattern break."""
    bar = 12
    melodies = [
        [("A-2", 4), ("C-3", 4), ("E-3", 4),
         ("F-3", 8), ("E-3", 2), ("D-3", 2),
         ("E-3", 4), ("G#2", 4), ("B-2", 4),
         ("A-2", 12)],
        [("C-3", 4), ("F-3", 4), ("A-3", 4),
         ("A-3", 6), ("G-3", 2), ("F-3", 4),
         ("E-3", 4), ("D-3", 4), ("B-2", 4),
         ("A-2", 8), (REST, 4)],
    ]
    chords = [
        [("A-2", MINOR), ("D-2", MINOR), ("E-2", MAJOR), ("A-2", MINOR)],
        [("F-2", MAJOR), ("D-2", MINOR), ("E-2", MAJOR), ("A-2", MINOR)],
    ]
    patterns = []
    for number, (melody, progression) in enumerate(zip(melodies, chords)):
        p = Pattern()
        if number == 0:
            p.put(0, 3, effect=SET_SPEED, parameter=7)
        write_melody(p, 0, LEAD, melody, decay=1, end=4 * bar)
        roots = [root[:2] + "1" for root, _ in progression]
        write_bass(p, 1, [[(root, 0)] for root in roots], bar)
        write_chords(p, 2, progression, bar, beats=[4, 8])
        write_melody(p, 3, ECHO, melody, start=2, decay=1, end=4 * bar)
        p.put_effect(4 * bar - 1, 1, PATTERN_BREAK, 0)
        patterns.append(p)
    return "lantern waltz", [0, 1], patterns


def frostbite():
    """frostbit.mod: the review's test tune, sixteen bars for four channels with volume slides,
    one portamento and a pattern break. 4/4 with three rows a beat (a shuffle), 12 rows a bar,
    four bars a pattern, each pattern cut at row 48 by a pattern break; order 0 1 2 3."""
    bar = 12
    melodies = [
        [("E-3", 3), ("G-3", 3), ("B-3", 3), ("G-3", 3),
         ("E-3", 6), ("C-3", 3), ("E-3", 3),
         ("D-3", 3), ("F#3", 3), ("A-3", 3), ("F#3", 3),
         ("D#3", 6), ("B-2", 6)],
        [("E-3", 3), ("B-2", 3), ("E-3", 3), ("G-3", 3),
         ("A-3", 6), ("G-3", 3), ("E-3", 3),
         ("F#3", 3), ("D-3", 3), ("A-2", 3), ("D-3", 3),
         ("G-3", 9), (REST, 3)],
        [("G-3", 3), ("E-3", 3), ("C-3", 3), ("E-3", 3),
         ("F#3", 3), ("A-3", 3), ("D-3", 6),
         ("B-2", 3), ("D-3", 3), ("F#3", 3), ("B-3", 3),
         ("G-3", 6), ("E-3", 6)],
        [("A-2", 3), ("C-3", 3), ("E-3", 3), ("A-3", 3),
         ("B-3", 6), ("A-3", 3), ("F#3", 3),
         ("G-3", 3), ("F#3", 3), ("E-3", 3), ("D#3", 3),
         ("E-3", 9), (REST, 3)],
    ]
    chords = [
        [("E-2", MINOR), ("C-2", MAJOR), ("D-2", MAJOR), ("B-1", MAJOR)],
        [("E-2", MINOR), ("A-1", MINOR), ("D-2", MAJOR), ("G-1", MAJOR)],
        [("C-2", MAJOR), ("D-2", MAJOR), ("B-1", MINOR), ("E-2", MINOR)],
        [("A-1", MINOR), ("B-1", MAJOR), ("E-2", MINOR), ("E-2", MINOR)],
    ]
    fifths = {"E-": "B-1", "C-": "G-1", "D-": "A-1", "B-": "F#2", "A-": "E-2", "G-": "D-2"}
    patterns = []
    for number, (melody, progression) in enumerate(zip(melodies, chords)):
        p = Pattern()
        write_melody(p, 0, LEAD, melody, decay=2, end=4 * bar)
        roots = [root[:2] + "1" for root, _ in progression]
        write_bass(p, 1, [[(root, 0), (root, 3), (fifths[root[:2]], 6), (root, 9)] for root in roots], bar)
        write_chords(p, 2, progression, bar)
        # The second chord part, an octave up, on the second and fourth beats.
        upper = [(root[:2] + str(int(root[2]) + 1), arpeggio) for root, arpeggio in progression]
        write_chords(p, 3, upper, bar, beats=[3, 6, 9])
        if number == 0:
            p.put_effect(0, 1, SET_SPEED, 5)
        if number == 1:
            # The one portamento: the last bar's G glides up from the D before it.
            p.put(3 * bar, 0, "G-3", LEAD, TONE_PORTAMENTO, 0x0C)
        p.put_effect(4 * bar - 1, 1, PATTERN_BREAK, 0)
        patterns.append(p)
    return "frostbite", [0, 1, 2, 3], patterns


def module(title, order, patterns):
    header = title.encode("ascii").ljust(20, b"\0")
    data = b""
    kit = instruments()
    for slot in range(SAMPLE_SLOTS):
        if slot < len(kit):
            name, volume, wave = kit[slot]
            words = len(wave) // 2
            header += name.encode("ascii").ljust(22, b"\0")
            header += struct.pack(">HBBHH", words, 0, volume, 0, words)
            data += bytes(v & 0xFF for v in wave)
        else:
            header += b"\0" * 22 + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    header += bytes([len(order), 127]) + bytes(order).ljust(128, b"\0") + b"M.K."
    return header + b"".join(p.encode() for p in patterns) + data


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    directory = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "samples")
    songs = (("intro.mod", signature_tune()), ("LANTERN.MOD", lantern_waltz()), ("frostbit.mod", frostbite()))
    for file_name, song in songs:
        with open(os.path.join(directory, file_name), "wb") as out:
            out.write(module(*song))


if __name__ == "__main__":
    main()
