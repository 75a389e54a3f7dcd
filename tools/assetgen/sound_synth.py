"""A small numpy synthesis kit for the game's sounds: oscillators, envelopes, filters, reverb, MP3 encoding."""
import os
import subprocess
import tempfile
import wave

import numpy as np

import common

RATE = 44100  # the mixer opens the device at this rate, so no resampling changes a sound's length


def np_rng(name):
    """A numpy generator seeded by the sound's name, so each sound is reproducible on its own."""
    return np.random.default_rng(common.rng(name).getrandbits(64))


def samples(seconds):
    return int(round(seconds * RATE))


def times(seconds):
    return np.arange(samples(seconds)) / RATE


def midi_hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def phase_of(freq, n):
    """Phase (radians) of an oscillator whose frequency may change per sample; starts at 0."""
    f = np.broadcast_to(np.asarray(freq, dtype=float), (n,))
    return 2 * np.pi * np.concatenate(([0.0], np.cumsum(f[:-1]))) / RATE


def sweep(f0, f1, n, curve="exp"):
    """A frequency glide from f0 to f1 over n samples (exponential glides sound even to the ear)."""
    x = np.linspace(0.0, 1.0, n)
    if curve == "exp":
        return f0 * (f1 / f0) ** x
    return f0 + (f1 - f0) * x


def sine(freq, n, ph=0.0):
    return np.sin(phase_of(freq, n) + ph)


def additive(freq, n, partials, decays=None):
    """Sum of harmonics k*freq with amplitudes partials[k-1]; decays[k-1] (1/s) lets bright partials die first.
    Partials above 18 kHz are left out so nothing aliases."""
    ph = phase_of(freq, n)
    t = np.arange(n) / RATE
    top = float(np.max(freq))
    out = np.zeros(n)
    for k, a in enumerate(partials, start=1):
        if a == 0 or top * k > 18000:
            continue
        part = a * np.sin(k * ph)
        if decays is not None:
            part *= np.exp(-decays[k - 1] * t)
        out += part
    return out


def fm(freq, n, ratio, index, ph_mod=0.0):
    """Two-operator FM: a sine carrier at freq modulated by a sine at freq*ratio; index may vary per sample."""
    ph = phase_of(freq, n)
    return np.sin(ph + np.asarray(index) * np.sin(ratio * ph + ph_mod))


def env(n, attack=0.002, decay=0.2, hold=0.0):
    """Linear attack, optional hold, then exponential decay with time constant decay (s)."""
    t = np.arange(n) / RATE
    e = np.exp(-np.maximum(t - attack - hold, 0.0) / decay)
    if attack > 0:
        e *= np.minimum(t / attack, 1.0)
    return e


def fade_edges(x, fade_in=0.0005, fade_out=0.004):
    """Short raised-cosine edges so a sound starts and stops without a click."""
    x = x.copy()
    a, b = max(1, samples(fade_in)), max(1, samples(fade_out))
    x[:a] *= 0.5 - 0.5 * np.cos(np.linspace(0, np.pi, a))
    x[-b:] *= 0.5 + 0.5 * np.cos(np.linspace(0, np.pi, b))
    return x


def band_gain(n, lo=None, hi=None, order=2):
    """Magnitude of a Butterworth-shaped band on the rfft bins of n samples (zero phase)."""
    f = np.fft.rfftfreq(n, 1.0 / RATE)
    g = np.ones_like(f)
    if hi is not None:
        g /= np.sqrt(1.0 + (f / hi) ** (2 * order))
    if lo is not None:
        r = (f / lo) ** (2 * order)
        g *= np.sqrt(r / (1.0 + r))
    return g


def filt(x, lo=None, hi=None, order=2, circular=False):
    """Band-limits x in the frequency domain. A loop is filtered circularly so its end still meets its
    start; a one-shot sound is padded so nothing wraps around."""
    n = len(x)
    m = n if circular else n + samples(0.1)
    y = np.fft.irfft(np.fft.rfft(x, m) * band_gain(m, lo, hi, order), m)
    return y[:n]


def noise(rng, n, lo=None, hi=None, order=2):
    return filt(rng.standard_normal(n), lo, hi, order)


def svf(x, cutoff, q=0.7, mode="lp"):
    """A state-variable filter whose cutoff (Hz) may glide per sample, for sweeps the FFT filter cannot do."""
    n = len(x)
    fc = np.broadcast_to(np.asarray(cutoff, dtype=float), (n,))
    g = np.tan(np.pi * np.minimum(fc, RATE * 0.45) / RATE)
    k = 1.0 / q
    a1 = 1.0 / (1.0 + g * (g + k))
    ic1 = ic2 = 0.0
    out = np.empty(n)
    pick = {"lp": 0, "bp": 1, "hp": 2}[mode]
    xs, gs, a1s = x.tolist(), g.tolist(), a1.tolist()
    for i in range(n):
        gi = gs[i]
        v3 = xs[i] - ic2
        v1 = a1s[i] * ic1 + gi * a1s[i] * v3
        v2 = ic2 + gi * v1
        ic1 = 2 * v1 - ic1
        ic2 = 2 * v2 - ic2
        out[i] = v2 if pick == 0 else (v1 if pick == 1 else xs[i] - k * v1 - v2)
    return out


def impulse_response(rng, seconds, decay, lo=200.0, hi=7000.0):
    """A diffuse room: filtered noise that dies away (decay: time to fall by 60 dB)."""
    n = samples(seconds)
    t = np.arange(n) / RATE
    ir = noise(rng, n, lo, hi) * 10 ** (-3 * t / decay)
    ir[: samples(0.004)] = 0.0  # the first reflections come a little after the dry sound
    return ir / np.sqrt(np.sum(ir**2))


def convolve(x, ir, circular=False):
    if circular:
        n = len(x)
        h = np.zeros(n)
        h[: len(ir)] = ir
        return np.fft.irfft(np.fft.rfft(x) * np.fft.rfft(h), n)
    m = len(x) + len(ir) - 1
    return np.fft.irfft(np.fft.rfft(x, m) * np.fft.rfft(ir, m), m)


def reverb(x, rng, seconds=1.2, decay=0.9, mix=0.2, lo=200.0, hi=7000.0):
    """Adds a room tail (the result is longer than x by the tail)."""
    wet = convolve(x, impulse_response(rng, seconds, decay, lo, hi))
    out = wet * mix
    out[: len(x)] += x
    return out


def echo(x, delay, feedback=0.35, repeats=4, hi=5000.0):
    """A darkening feedback delay; the result is longer than x by the repeats."""
    d = samples(delay)
    out = np.zeros(len(x) + d * repeats)
    out[: len(x)] += x
    tap = x
    for r in range(1, repeats + 1):
        tap = filt(tap, hi=hi, order=1) * feedback
        out[r * d : r * d + len(x)] += tap
    return out


def dc_block(x):
    """Removes DC with a gentle one-pole high-pass (about 10 Hz)."""
    r = 1.0 - 2 * np.pi * 10.0 / RATE
    out = np.empty(len(x))
    prev_x = prev_y = 0.0
    for i, v in enumerate(x.tolist()):
        prev_y = v - prev_x + r * prev_y
        prev_x = v
        out[i] = prev_y
    return out


def soft_clip(x, drive=1.0):
    return np.tanh(drive * x) / np.tanh(drive)


def place(dst, start, src, gain=1.0):
    """Adds src into dst from sample start, cutting what falls outside."""
    end = min(len(dst), start + len(src))
    if end > start:
        dst[start:end] += gain * src[: end - start]


def trim_tail(x, floor_db=-66.0):
    """Cuts the inaudible end of a decaying sound (keeps a little after it falls below the floor)."""
    limit = np.max(np.abs(x)) * 10 ** (floor_db / 20)
    loud = np.nonzero(np.abs(x) > limit)[0]
    end = min(len(x), (loud[-1] if len(loud) else 0) + samples(0.01))
    return x[:end]


def finish_effect(x, peak_db=-1.0):
    """The last steps of every effect: no DC, no silent tail, clean edges, a fixed peak level."""
    x = trim_tail(dc_block(x))
    x = fade_edges(x)
    return x * (10 ** (peak_db / 20) / np.max(np.abs(x)))


def to_pcm16(x):
    """Float samples (n,) mono or (n, 2) stereo to interleaved little-endian 16-bit bytes."""
    return np.clip(np.round(x * 32767.0), -32768, 32767).astype("<i2").tobytes()


def crc16(data):
    """The CRC lame stores over its Info/LAME header (reflected 0x8005, starting at 0)."""
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def widen_gapless_trim(mp3, extra_front, extra_back):
    """Raises the encoder delay and padding in lame's header by the given samples, so gapless decoders also
    drop audio that was only encoded to give the first and last frames their neighbours."""
    b = bytearray(mp3)
    tag = b.find(b"LAME", 0, 400)
    assert tag > 0 and b.find(b"Info", 0, tag) > 0, "lame wrote no Info/LAME header"
    crc_at = tag + 34
    assert crc16(b[:crc_at]) == int.from_bytes(b[crc_at:crc_at + 2], "big"), "unexpected header layout"
    d = tag + 21
    delay = (b[d] << 4 | b[d + 1] >> 4) + extra_front
    padding = ((b[d + 1] & 0x0F) << 8 | b[d + 2]) + extra_back
    assert delay < 4096 and padding < 4096, "the header keeps delay and padding in 12 bits"
    b[d:d + 3] = bytes((delay >> 4, (delay & 0x0F) << 4 | padding >> 8, padding & 0xFF))
    b[crc_at:crc_at + 2] = crc16(b[:crc_at]).to_bytes(2, "big")
    return bytes(b)


# Samples of the loop's own end and start encoded around a loop, then trimmed by the decoder. Without them
# the encoder would start and end the loop against silence and code its first and last frames worse.
LOOP_CONTEXT = 1728


def encode_mp3(relative, x, bitrate, loop=False):
    """Encodes with lame at a constant bitrate. lame's Info/LAME header records its delay and padding,
    which gapless decoders trim, so the decoded length is exactly len(x). A loop is encoded with its
    wrapped-around neighbours on both sides, which the header then marks for trimming as well."""
    stereo = x.ndim == 2
    path = common.out_path(relative)
    if loop:
        x = np.concatenate((x[-LOOP_CONTEXT:], x, x[:LOOP_CONTEXT]))
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "in.wav")
        with wave.open(wav, "wb") as w:
            w.setnchannels(2 if stereo else 1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(to_pcm16(x))
        mp3 = os.path.join(tmp, "out.mp3")
        cmd = ["lame", "--silent", "-m", "j" if stereo else "m", "-b", str(bitrate), "--cbr", "-q", "2",
               "--noreplaygain", wav, mp3]
        subprocess.run(cmd, check=True)
        with open(mp3, "rb") as f:
            data = f.read()
    if loop:
        data = widen_gapless_trim(data, LOOP_CONTEXT, LOOP_CONTEXT)
    with open(path, "wb") as f:
        f.write(data)
    return path, len(data)
