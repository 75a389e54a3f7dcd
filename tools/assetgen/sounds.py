"""Synthesises the game's sound effects and music loops and writes them to resources/audio/ as MP3."""
import numpy as np

import sound_music
from sound_synth import (RATE, additive, echo, env, filt, finish_effect, fm, midi_hz, noise, np_rng, place,
                         reverb, samples, sine, soft_clip, svf, sweep, times, encode_mp3)

EFFECT_KBPS = 96
MUSIC_KBPS = 128


def bell(freq, seconds, rng=None, brightness=1.0, decay=0.35):
    """A small glassy bell: FM with an inharmonic ratio whose brightness fades faster than its body."""
    n = samples(seconds)
    e = env(n, 0.001, decay)
    index = brightness * 2.2 * env(n, 0.0005, decay * 0.35)
    body = fm(freq, n, 3.5, index) * e
    shimmer = 0.25 * sine(freq * 2.76, n) * env(n, 0.0005, decay * 0.3)
    return body + shimmer


def click(name):
    rng = np_rng(name)
    n = samples(0.07)
    tone = sine(sweep(2600, 1500, n), n) * env(n, 0.0003, 0.008)
    body = 0.6 * sine(sweep(900, 700, n), n) * env(n, 0.0005, 0.014)
    snap = noise(rng, n, 2500, 12000) * env(n, 0.0001, 0.002) * 1.2
    return finish_effect(tone + body + snap)


def click2(name):
    # The quieter cousin of click: lower, rounder, no noisy snap, for moves that change little.
    rng = np_rng(name)
    n = samples(0.06)
    tone = sine(sweep(1300, 900, n), n) * env(n, 0.0015, 0.010)
    body = 0.5 * sine(480, n) * env(n, 0.002, 0.015)
    tap = 0.3 * noise(rng, n, 800, 4000) * env(n, 0.0005, 0.003)
    return finish_effect(tone + body + tap, peak_db=-4.0)


def select(name):
    n = samples(0.09)
    f = np.where(np.arange(n) < samples(0.03), 1175.0, 1568.0)  # a two-step upward blip
    f = filt(f, hi=300, order=1)
    tone = additive(f, n, [1, 0, 0.18, 0, 0.06]) * env(n, 0.002, 0.03)
    return finish_effect(tone, peak_db=-2.0)


def move(name):
    # Short enough that a held key's repeats are seldom skipped on its busy channel.
    rng = np_rng(name)
    n = samples(0.045)
    tick = sine(sweep(1900, 1400, n), n) * env(n, 0.0003, 0.006)
    wood = 0.5 * sine(820, n) * env(n, 0.0005, 0.01)
    grit = 0.35 * noise(rng, n, 3000, 9000) * env(n, 0.0001, 0.0015)
    return finish_effect(tick + wood + grit, peak_db=-3.0)


def count(name):
    n = samples(0.06)
    block = additive(1250, n, [1, 0, 0.3, 0, 0.1]) * env(n, 0.0005, 0.012)
    return finish_effect(block + 0.4 * sine(2500, n) * env(n, 0.0003, 0.004), peak_db=-3.0)


def change(name):
    # The column's jewels turn over: a quick two-note flick with a breath of air.
    rng = np_rng(name)
    out = np.zeros(samples(0.14))
    for start, note in ((0.0, 81), (0.045, 88)):
        n = samples(0.08)
        blip = additive(midi_hz(note), n, [1, 0.25, 0.12]) * env(n, 0.001, 0.022)
        place(out, samples(start), blip, 0.8)
    n = len(out)
    air = noise(rng, n, 2000, 8000) * env(n, 0.03, 0.03) * 0.15
    return finish_effect(out + air)


def collide(name):
    rng = np_rng(name)
    n = samples(0.38)
    thump = sine(sweep(140, 50, n), n) * env(n, 0.002, 0.07)
    knock = 0.35 * sine(sweep(420, 260, n), n) * env(n, 0.001, 0.018)
    dust = 0.45 * noise(rng, n, 150, 1800) * env(n, 0.001, 0.025)
    return finish_effect(soft_clip(1.3 * (thump + knock + dust), 1.5))


def eat(name):
    # A juicy pop: a resonant upward bloop, a bubble burst and a bright sparkle on top.
    rng = np_rng(name)
    n = samples(0.42)
    pitch = sweep(260, 980, samples(0.09))
    pitch = np.concatenate((pitch, np.full(n - len(pitch), 980.0)))
    bloop = fm(pitch, n, 1.0, 0.9 * env(n, 0.001, 0.06)) * env(n, 0.003, 0.09)
    pop = 0.5 * noise(rng, n, 300, 3000) * env(n, 0.0005, 0.008)
    sparkle = np.zeros(n)
    for start, note in ((0.05, 88), (0.09, 95)):
        place(sparkle, samples(start), bell(midi_hz(note), 0.3, decay=0.12), 0.35)
    wet = reverb(bloop + pop + sparkle, rng, 0.6, 0.5, 0.12)
    return finish_effect(soft_clip(wet, 1.2))


def crack(name):
    # Glass giving way: a sharp snap, a few inharmonic glassy rings and tinkling shards.
    rng = np_rng(name)
    n = samples(0.4)
    snap = noise(rng, n, 3000, 14000) * env(n, 0.0002, 0.006)
    rings = np.zeros(n)
    for f, a, d in ((2310, 0.5, 0.09), (3720, 0.45, 0.07), (5150, 0.35, 0.05), (6830, 0.3, 0.04)):
        rings += a * sine(f * (1 + 0.004 * rng.standard_normal()), n) * env(n, 0.0003, d)
    shards = np.zeros(n)
    for _ in range(9):
        start = samples(rng.uniform(0.015, 0.22))
        m = samples(0.05)
        f = rng.uniform(3500, 8000)
        place(shards, start, sine(f, m) * env(m, 0.0002, 0.008), rng.uniform(0.15, 0.35))
    wet = reverb(snap + rings + shards, rng, 0.5, 0.4, 0.1, lo=1000, hi=10000)
    return finish_effect(wet)


def electro_explode(name):
    # A crackling electric blast: a low boom, a noise burst, an electric zap and dying crackles.
    rng = np_rng(name)
    n = samples(0.9)
    boom = sine(sweep(95, 32, n), n) * env(n, 0.003, 0.18)
    blast = noise(rng, n, 60, 2500) * env(n, 0.002, 0.12)
    zap = fm(sweep(900, 120, n), n, 1.41, 4.0 * env(n, 0.0, 0.1)) * env(n, 0.001, 0.08) * 0.5
    crackle = np.zeros(n)
    pos = 0.01
    while pos < 0.75:
        m = samples(0.004)
        grain = rng.standard_normal(m) * np.exp(-np.arange(m) / (m / 4))
        place(crackle, samples(pos), grain, np.exp(-pos / 0.25))
        pos += rng.exponential(0.006 + pos * 0.04)
    crackle = filt(crackle, 1200, 9000)
    mix = 0.9 * boom + 0.6 * blast + zap + 1.2 * crackle
    # Its dense crackle overshoots most in the encoder, so it aims a little lower.
    return finish_effect(soft_clip(reverb(mix, rng, 1.0, 0.8, 0.18), 1.8), peak_db=-1.8)


def laser_start(name):
    # The struck jewel breaks: a bright zap diving down with a crack of noise.
    rng = np_rng(name)
    n = samples(0.32)
    f = sweep(2400, 160, n)
    zap = fm(f, n, 0.5, 3.0 * env(n, 0.0, 0.08)) * env(n, 0.001, 0.07)
    crack_ = 0.6 * noise(rng, n, 2000, 12000) * env(n, 0.0002, 0.01)
    return finish_effect(echo(zap + crack_, 0.06, 0.3, 2))


def laser_lp(name):
    # One lightning bolt: an electric buzz drawn in four flickers 80 ms apart.
    rng = np_rng(name)
    n = samples(0.36)
    jitter = filt(rng.standard_normal(n), hi=40, order=1)
    jitter *= 0.08 / np.max(np.abs(jitter))
    buzz = additive(110 * (1 + jitter), n, [1 / k for k in range(1, 40)])
    buzz = svf(buzz, 1800 + 1400 * np.sin(np.linspace(0, 4 * np.pi, n)) ** 2, 2.0, "bp")
    hiss = noise(rng, n, 3000, 11000) * 0.12
    flick = np.zeros(n)
    for k in range(4):
        place(flick, samples(0.08 * k), env(samples(0.09), 0.003, 0.035), 1.0 - 0.12 * k)
    fade = np.clip((0.36 - times(0.36)) / 0.05, 0.0, 1.0)  # the bolt's glow dies with its last flicker
    return finish_effect((buzz + hiss) * (0.25 * fade + flick))


def boost_boost(name):
    # A special jewel is on its way: a rising charge ending in a bright ping.
    rng = np_rng(name)
    n = samples(0.55)
    rise = samples(0.42)
    f = np.concatenate((sweep(180, 900, rise), np.full(n - rise, 900.0)))
    body = additive(f, n, [1, 0.5, 0.33, 0.25, 0.2, 0.16, 0.14])
    body = svf(body, np.concatenate((sweep(400, 6000, rise), np.full(n - rise, 6000.0))), 1.5)
    body *= np.minimum(np.arange(n) / rise, 1.0) ** 1.5 * env(n, 0.0, 0.05, hold=0.42)
    riser = noise(rng, n, 3000, 12000) * np.minimum(np.arange(n) / rise, 1.0) ** 2 * env(n, 0.0, 0.04, 0.42)
    ping = np.zeros(n + samples(0.5))
    place(ping, rise, bell(midi_hz(93), 0.5, decay=0.15), 0.8)
    out = np.zeros(len(ping))
    out[:n] = 0.5 * body + 0.2 * riser
    return finish_effect(reverb(out + ping, rng, 0.8, 0.6, 0.15))


def unlock_build(name):
    # The level is over: a bright rising arpeggio that settles on a shimmering chord.
    rng = np_rng(name)
    out = np.zeros(samples(1.6))
    notes = (72, 76, 79, 84, 88)
    for i, note in enumerate(notes):
        place(out, samples(0.07 * i), bell(midi_hz(note), 1.2, decay=0.45), 0.6)
    n = len(out)
    for note in (72, 79, 84):
        pad = additive(midi_hz(note), n, [1, 0.3, 0.15]) * env(n, 0.06, 0.5, hold=0.25)
        out += 0.12 * pad
    glitter = noise(rng, n, 6000, 14000) * env(n, 0.2, 0.35) * 0.08
    return finish_effect(reverb(out + glitter, rng, 1.4, 1.2, 0.22))


def gameover(name):
    # One row of the curtain: a short falling sweep; nine of them come 225 ms apart.
    rng = np_rng(name)
    n = samples(0.42)
    f = sweep(620, 150, n) * (1 + 0.012 * np.sin(2 * np.pi * 7 * times(0.42)))
    tone = additive(f, n, [1, 0, 0.33, 0, 0.2, 0, 0.14, 0, 0.11])
    tone = svf(tone, sweep(4000, 600, n), 0.9) * env(n, 0.004, 0.3, hold=0.05)
    return finish_effect(reverb(tone, rng, 0.5, 0.4, 0.12))


def star(note):
    def make(name):
        rng = np_rng(name)
        n = samples(0.9)
        out = bell(midi_hz(note), 0.9, decay=0.32)
        out += 0.4 * bell(midi_hz(note + 12), 0.9, brightness=0.6, decay=0.18)
        out += noise(rng, n, 5000, 14000) * env(n, 0.001, 0.04) * 0.12
        return finish_effect(reverb(out, rng, 1.0, 0.9, 0.2))
    return make


def count_complete(name):
    # The stars have been counted: a quick upward run and a bright chord.
    rng = np_rng(name)
    out = np.zeros(samples(1.3))
    for i, note in enumerate((79, 81, 83, 86)):
        place(out, samples(0.055 * i), bell(midi_hz(note), 0.3, decay=0.09), 0.45)
    hit = samples(0.22)
    for note in (84, 88, 91, 96):
        place(out, hit, bell(midi_hz(note), 1.0, decay=0.4), 0.4)
    n = len(out) - hit
    sparkle = noise(rng, n, 7000, 15000) * env(n, 0.002, 0.2) * 0.1
    place(out, hit, sparkle)
    return finish_effect(reverb(out, rng, 1.2, 1.0, 0.2))


EFFECTS = {
    "click": click, "eat": eat, "change": change, "collide": collide, "electro_explode": electro_explode,
    "laser_lp": laser_lp, "laser_start": laser_start, "boost_boost": boost_boost,
    "unlock_build": unlock_build, "move": move, "crack": crack, "gameover": gameover,
    "star1": star(84), "star2": star(88), "star3": star(91), "count": count,
    "count_complete": count_complete, "click2": click2, "select": select,
}
MUSIC = {"menu": sound_music.menu, "ingame1": sound_music.ingame1}


def render(name):
    """The float samples of one sound and its bitrate: mono (n,) for effects, stereo (n, 2) for music."""
    if name in EFFECTS:
        return EFFECTS[name](name), EFFECT_KBPS
    return MUSIC[name](name), MUSIC_KBPS


def main():
    total = 0
    for name in list(EFFECTS) + list(MUSIC):
        x, kbps = render(name)
        path, size = encode_mp3(f"audio/{name}.mp3", x, kbps, loop=name in MUSIC)
        total += size
        print(f"{name}: {len(x) / RATE * 1000:.0f} ms, {size} bytes")
    print(f"audio: {total} bytes")


if __name__ == "__main__":
    main()
