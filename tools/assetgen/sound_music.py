"""The two music loops, built from whole bars on a circular tape so the last bar flows into the first."""
import numpy as np

from sound_synth import (RATE, additive, convolve, env, filt, fm, impulse_response, midi_hz, np_rng, samples,
                         sine, soft_clip, sweep)


class Tape:
    """A stereo loop of whole bars. Notes that ring past the end wrap around to the start, and the reverb
    and filters work circularly, so the loop has no seam: its last sample leads straight into its first."""

    def __init__(self, bpm, bars, beats_per_bar=4):
        self.beat = RATE * 60 / bpm
        assert self.beat == int(self.beat), "a beat must be a whole number of samples"
        self.beat = int(self.beat)
        self.n = bars * beats_per_bar * self.beat
        self.dry = np.zeros((self.n, 2))
        self.send = np.zeros((self.n, 2))  # what goes to the reverb

    def add(self, at_beat, x, gain=1.0, pan=0.0, wet=0.2):
        start = int(round(at_beat * self.beat)) % self.n
        idx = (start + np.arange(len(x))) % self.n
        left, right = gain * np.sqrt(0.5 * (1 - pan)), gain * np.sqrt(0.5 * (1 + pan))
        for ch, g in ((0, left), (1, right)):
            np.add.at(self.dry[:, ch], idx, g * x)
            np.add.at(self.send[:, ch], idx, g * wet * x)

    def mixdown(self, rng, room=1.6, peak_db=-3.0):
        out = self.dry.copy()
        for ch in range(2):
            out[:, ch] += convolve(self.send[:, ch], impulse_response(rng, room, room * 0.9), circular=True)
            out[:, ch] = filt(out[:, ch], lo=30, order=2, circular=True)  # no DC, no rumble
        out = soft_clip(out / np.max(np.abs(out)) * 1.1, 1.0)
        return out * (10 ** (peak_db / 20) / np.max(np.abs(out)))


def release(x, seconds):
    """Ends a note with a short fade so it stops without a click."""
    m = min(len(x), samples(seconds))
    x = x.copy()
    x[-m:] *= np.linspace(1, 0, m) ** 2
    return x


def epiano(note, seconds):
    n = samples(seconds + 0.4)
    f = midi_hz(note)
    index = 1.4 * env(n, 0.001, 0.25) + 0.15
    tone = fm(f, n, 1.0, index) + 0.25 * sine(2 * f, n) * env(n, 0.001, 0.3)
    tine = 0.12 * sine(7.1 * f, n) * env(n, 0.0005, 0.03) if f * 7.1 < 16000 else 0
    return release((tone + tine) * env(n, 0.003, 0.9), 0.4)


def pluck(note, seconds, bright=1.0):
    n = samples(seconds + 0.15)
    f = midi_hz(note)
    k = np.arange(1, 14)
    return release(additive(f, n, bright / k**1.2, 4 + 6 * k) * env(n, 0.002, 0.35), 0.15)


def pad(note, seconds, rng):
    n = samples(seconds + 0.6)
    f = midi_hz(note)
    out = np.zeros(n)
    for detune in (-0.004, 0.0, 0.0045):
        out += additive(f * (1 + detune), n, [1, 0.45, 0.22, 0.12, 0.06], None)
    swell = np.minimum(np.arange(n) / samples(0.35), 1.0)
    return release(out * swell / 3, 0.6)


def bass(note, seconds):
    n = samples(seconds)
    f = midi_hz(note)
    tone = additive(f, n, [1, 0.35, 0.12, 0.05]) * (0.65 + 0.35 * env(n, 0.003, 0.12))
    return release(soft_clip(1.2 * tone, 1.3), 0.04)


def kick(rng):
    n = samples(0.3)
    body = sine(sweep(150, 48, samples(0.3)), n) * env(n, 0.001, 0.09)
    return body + 0.2 * filt(rng.standard_normal(n), 1500, 6000) * env(n, 0.0002, 0.003)


def hat(rng, decay=0.03):
    n = samples(0.15)
    return filt(rng.standard_normal(n), 7000, 15000) * env(n, 0.0005, decay)


def shaker(rng):
    n = samples(0.12)
    return filt(rng.standard_normal(n), 4500, 11000) * env(n, 0.012, 0.03)


def clap(rng):
    n = samples(0.25)
    body = filt(rng.standard_normal(n), 900, 5000)
    e = env(n, 0.001, 0.09)
    for k in (1, 2):  # a clap is a few hands close together
        s = samples(0.011 * k)
        e[s:] += 0.6 * env(n - s, 0.0005, 0.006)
    return body * e + 0.3 * sine(190, n) * env(n, 0.001, 0.04)


# Chords as a root (MIDI) and the intervals of their triad.
MAJ, MIN = (0, 4, 7), (0, 3, 7)
CHORDS = {"C": (48, MAJ), "Dm": (50, MIN), "Em": (52, MIN), "F": (53, MAJ), "G": (55, MAJ), "Am": (57, MIN),
          "E": (52, MAJ)}


def chord_tones(chord, octave_up=0):
    root, triad = CHORDS[chord]
    return [root + 12 * octave_up + i for i in triad]


def melody_line(rng, chords, rhythms, low, high):
    """A seeded melody: each bar picks a rhythm and walks mostly by step around the bar's chord tones."""
    line = []
    prev = None
    for bar, chord in enumerate(chords):
        tones = sorted({t + 12 * o for t in chord_tones(chord) for o in range(0, 4) if low <= t + 12 * o <= high})
        scale = [p for p in range(low, high + 1) if p % 12 in (0, 2, 4, 7, 9)]
        for at, length in rhythms[rng.integers(len(rhythms))]:
            pool = tones if at == 0 else sorted(set(tones) | set(scale))
            if prev is None:
                note = pool[len(pool) // 2]
            else:
                near = [p for p in pool if abs(p - prev) <= 4] or pool
                note = near[rng.integers(len(near))]
            line.append((bar * 4 + at, length, note))
            prev = note
    return line


def menu(name):
    # Relaxed and bright: 100 beats a minute, soft electric piano over a warm pad, a gentle shaker.
    rng = np_rng(name)
    tape = Tape(bpm=100, bars=16)
    chords = ["C", "Am", "F", "G", "C", "Em", "F", "G", "Am", "F", "C", "G", "Dm", "G", "F", "G"]
    k, sh, rim = kick(rng), shaker(rng), hat(rng, 0.05)
    for bar, chord in enumerate(chords):
        b = bar * 4
        for i, note in enumerate(chord_tones(chord, 1)):
            tape.add(b, pad(note, 4.0, rng), 0.06, pan=(i - 1) * 0.5, wet=0.5)
        root = CHORDS[chord][0] - 12
        for at, length, step in ((0, 1.5, 0), (1.5, 0.5, 7), (2, 1.5, 0), (3.5, 0.5, 12)):
            tape.add(b + at, bass(root + step, length * 60 / 100), 0.28, wet=0.05)
        arp = chord_tones(chord, 2) + [chord_tones(chord, 3)[0]]
        for i in range(8):
            note = arp[(0, 1, 2, 3, 2, 1, 2, 1)[i]]
            tape.add(b + i * 0.5, pluck(note, 0.3, 0.7), 0.05, pan=0.35 if i % 2 else -0.35, wet=0.35)
        tape.add(b, k, 0.45, wet=0.05)
        tape.add(b + 2, k, 0.3, wet=0.05)
        for i in range(8):
            tape.add(b + i * 0.5, sh, 0.05 if i % 2 else 0.03, pan=0.3, wet=0.15)
        tape.add(b + 1, rim, 0.06, pan=-0.2, wet=0.3)
        tape.add(b + 3, rim, 0.06, pan=-0.2, wet=0.3)
    rhythms = [((0, 1.5), (1.5, 0.5), (2, 2)), ((0, 1), (1, 1), (2, 1.5), (3.5, 0.5)), ((0, 3),),
               ((0, 0.5), (0.5, 1.5), (2, 1), (3, 1)), ((1, 1), (2, 2))]
    for at, length, note in melody_line(rng, chords, rhythms, 72, 86):
        tape.add(at, epiano(note, length * 0.6), 0.16, pan=0.1, wet=0.35)
    return tape.mixdown(rng, room=1.8, peak_db=-3.0)


def ingame1(name):
    # Steady and upbeat without tiring: 120 beats a minute, a light four-on-the-floor, a plucky arpeggio.
    rng = np_rng(name)
    tape = Tape(bpm=120, bars=16)
    chords = ["Am", "F", "C", "G", "Am", "F", "C", "G", "F", "G", "Em", "Am", "Dm", "F", "G", "E"]
    k, h, oh, cl = kick(rng), hat(rng, 0.025), hat(rng, 0.08), clap(rng)
    for bar, chord in enumerate(chords):
        b = bar * 4
        for i, note in enumerate(chord_tones(chord, 1)):
            tape.add(b, pad(note, 2.0, rng), 0.045, pan=(i - 1) * 0.6, wet=0.5)
        root = CHORDS[chord][0] - 12
        for i in range(8):
            step = (0, 0, 12, 0, 0, 7, 12, 0)[i]
            tape.add(b + i * 0.5, bass(root + step, 0.22), 0.26 if i % 2 == 0 else 0.2, wet=0.03)
        tones = chord_tones(chord, 2)
        for i in range(16):
            note = (tones + [tones[0] + 12])[(0, 1, 2, 3, 2, 1, 0, 1)[i % 8]]
            tape.add(b + i * 0.25, pluck(note, 0.12, 0.8), 0.04 if i % 4 else 0.055,
                     pan=0.4 if i % 2 else -0.4, wet=0.3)
        for beat in range(4):
            tape.add(b + beat, k, 0.5, wet=0.03)
            tape.add(b + beat + 0.5, oh if beat == 3 else h, 0.07, pan=0.25, wet=0.1)
            tape.add(b + beat + 0.25, h, 0.025, pan=0.25, wet=0.1)
            tape.add(b + beat + 0.75, h, 0.025, pan=0.25, wet=0.1)
        tape.add(b + 1, cl, 0.16, wet=0.25)
        tape.add(b + 3, cl, 0.16, wet=0.25)
    # A short motif the player can latch on to, answered once and then resting, so it does not nag.
    rhythms = [((0, 0.5), (0.5, 0.5), (1, 1), (2.5, 0.5), (3, 1)), ((0, 1.5), (1.5, 0.5), (2, 2)),
               ((0, 0.5), (0.5, 0.5), (1, 0.5), (1.5, 0.5), (2, 2))]
    line = melody_line(rng, chords, rhythms, 69, 84)
    for at, length, note in line:
        if (at // 16) % 2 == 1 or (at // 4) % 4 in (0, 1):  # the tune rests in bars 3-4 and 11-12
            tape.add(at, pluck(note, length * 0.5, 1.0), 0.13, pan=-0.05, wet=0.3)
            tape.add(at, epiano(note + 12, length * 0.4), 0.035, pan=0.2, wet=0.4)
    return tape.mixdown(rng, room=1.4, peak_db=-3.0)
