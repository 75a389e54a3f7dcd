"""Writes the particle definitions under resources/data/: the backdrop's ambient moods and the board's bursts."""
import json

from common import out_path

SPARK = "images/particle/spark.png"  # soft round glow
STAR = "images/particle/star.png"
DOT = "images/particle/dot.png"  # small soft dot
BUBBLE = "images/particle/bubble.png"  # thin ring

# Every field is written out, so whoever edits a file by hand sees all there is to turn.
DEFAULTS = {
    "maxParticles": 100,
    "rate": 10,
    "bursts": [],
    "duration": -1,
    "areaWidth": 0,
    "areaHeight": 0,
    "lifetime": 1,
    "lifetimeVariance": 0,
    "speed": 0,
    "speedVariance": 0,
    "angle": -90,
    "angleVariance": 0,
    "gravityX": 0,
    "gravityY": 0,
    "radialAcceleration": 0,
    "radialAccelerationVariance": 0,
    "tangentialAcceleration": 0,
    "tangentialAccelerationVariance": 0,
    "startColor": [1, 1, 1, 1],
    "startColorVariance": [0, 0, 0, 0],
    "endColor": [1, 1, 1, 0],
    "endColorVariance": [0, 0, 0, 0],
    "startSize": 16,
    "startSizeVariance": 0,
    "endSize": 16,
    "endSizeVariance": 0,
    "startRotation": 0,
    "startRotationVariance": 0,
    "endRotation": 0,
    "endRotationVariance": 0,
    "blend": "add",
}

# The backdrop emitter stands at the screen centre; a box this size spreads births over the whole screen.
SCREEN = {"areaWidth": 1280, "areaHeight": 720}


def backdrop(**fields):
    """An endless, sparse effect over the whole screen. Particles only change linearly over their lives, so
    most moods grow from small while fading out: each one swells in and fades away instead of popping. A
    small burst at the start lets the screen fill softly instead of from nothing."""
    d = dict(SCREEN)
    d.update(fields)
    return d


# Fifteen quiet moods, one drawn at random for every backdrop. They sit behind menus and the board, so they
# keep to tens of particles, slow motion and low contrast.
BACKDROPS = [
    # 1: small warm sparkles streaming up and to the right, spinning as they go.
    backdrop(
        maxParticles=36, rate=8, bursts=[{"time": 0, "count": 10}],
        lifetime=4, lifetimeVariance=1.2, speed=32, speedVariance=8, angle=-55, angleVariance=12,
        startColor=[1, 0.85, 0.4, 1], startColorVariance=[0, 0.08, 0.15, 0], endColor=[1, 0.75, 0.3, 0],
        startSize=6, startSizeVariance=2, endSize=28, endSizeVariance=6,
        startRotation=0, startRotationVariance=180, endRotation=300, endRotationVariance=90, texture=STAR),
    # 2: bubbles floating up, widening as they rise.
    backdrop(
        maxParticles=30, rate=4, bursts=[{"time": 0, "count": 8}],
        lifetime=7, lifetimeVariance=2, speed=28, speedVariance=10, angle=-90, angleVariance=12,
        gravityX=3,
        startColor=[1, 1, 1, 0.95], endColor=[0.9, 0.97, 1, 0.1],
        startSize=20, startSizeVariance=6, endSize=60, endSizeVariance=16, texture=BUBBLE, blend="normal"),
    # 3: pink petal-like dots drifting down on a light breeze.
    backdrop(
        maxParticles=45, rate=5.5, bursts=[{"time": 0, "count": 12}],
        lifetime=8, lifetimeVariance=2, speed=30, speedVariance=10, angle=75, angleVariance=15,
        gravityX=4,
        startColor=[1, 0.62, 0.8, 1], startColorVariance=[0, 0.08, 0.06, 0], endColor=[1, 0.75, 0.88, 0],
        startSize=20, startSizeVariance=5, endSize=32, endSizeVariance=8, texture=DOT, blend="normal"),
    # 4: big amber glows rising slowly, gathering into points as they go.
    backdrop(
        maxParticles=30, rate=5, bursts=[{"time": 0, "count": 8}],
        lifetime=6, lifetimeVariance=2, speed=22, speedVariance=8, angle=-90, angleVariance=10,
        startColor=[1, 0.8, 0.45, 0], endColor=[1, 0.75, 0.4, 0.9],
        startSize=80, startSizeVariance=20, endSize=8, endSizeVariance=2, texture=SPARK),
    # 5: big white stars twinkling in place, turning a little.
    backdrop(
        maxParticles=24, rate=8, bursts=[{"time": 0, "count": 6}],
        lifetime=2.8, lifetimeVariance=1, speed=2, speedVariance=2, angleVariance=180,
        startColor=[1, 1, 1, 1], endColor=[1, 1, 0.85, 0],
        startSize=6, startSizeVariance=2, endSize=54, endSizeVariance=12,
        startRotation=0, startRotationVariance=45, endRotation=60, endRotationVariance=45, texture=STAR),
    # 6: slow snow falling almost straight down.
    backdrop(
        maxParticles=55, rate=5.5, bursts=[{"time": 0, "count": 14}],
        lifetime=10, lifetimeVariance=3, speed=32, speedVariance=10, angle=95, angleVariance=8,
        gravityX=-1.5,
        startColor=[1, 1, 1, 1], endColor=[1, 1, 1, 0],
        startSize=16, startSizeVariance=4, endSize=30, endSizeVariance=8, texture=DOT, blend="normal"),
    # 7: tiny motes of light hovering, drifting every which way.
    backdrop(
        maxParticles=45, rate=10, bursts=[{"time": 0, "count": 14}],
        lifetime=4, lifetimeVariance=1.5, speed=8, speedVariance=5, angleVariance=180,
        startColor=[1, 1, 0.95, 1], endColor=[1, 1, 0.9, 0],
        startSize=6, startSizeVariance=2, endSize=18, endSizeVariance=4, texture=SPARK),
    # 8: mint drops of light wandering about.
    backdrop(
        maxParticles=28, rate=5, bursts=[{"time": 0, "count": 8}],
        lifetime=5.5, lifetimeVariance=1.5, speed=18, speedVariance=8, angle=-90, angleVariance=180,
        startColor=[0.7, 1, 0.88, 1], startColorVariance=[0.08, 0, 0.06, 0], endColor=[0.75, 1, 0.92, 0],
        startSize=18, startSizeVariance=4, endSize=36, endSizeVariance=8, texture=DOT, blend="normal"),
    # 9: cool glints turning slowly about the screen centre.
    backdrop(
        maxParticles=40, rate=8, bursts=[{"time": 0, "count": 10}],
        lifetime=5, lifetimeVariance=1.5, speed=0, speedVariance=0,
        tangentialAcceleration=9, tangentialAccelerationVariance=3,
        startColor=[0.8, 0.95, 1, 1], endColor=[0.7, 0.9, 1, 0],
        startSize=8, startSizeVariance=2, endSize=32, endSizeVariance=8, texture=SPARK),
    # 10: pastel confetti dots drifting down to the left.
    backdrop(
        maxParticles=40, rate=5, bursts=[{"time": 0, "count": 10}],
        lifetime=7, lifetimeVariance=2, speed=26, speedVariance=8, angle=110, angleVariance=15,
        startColor=[0.92, 0.68, 0.7, 1], startColorVariance=[0.08, 0.3, 0.3, 0],
        endColor=[0.95, 0.8, 0.82, 0], endColorVariance=[0.05, 0.2, 0.2, 0],
        startSize=26, startSizeVariance=6, endSize=40, endSizeVariance=10, texture=DOT, blend="normal"),
    # 11: golden dust carried sideways on a wind.
    backdrop(
        maxParticles=40, rate=5, bursts=[{"time": 0, "count": 12}],
        lifetime=8, lifetimeVariance=2, speed=34, speedVariance=10, angle=-5, angleVariance=10,
        gravityY=-1.5,
        startColor=[1, 0.8, 0.3, 1], startColorVariance=[0, 0.05, 0.1, 0], endColor=[1, 0.7, 0.2, 0],
        startSize=10, startSizeVariance=2, endSize=24, endSizeVariance=5, texture=SPARK),
    # 12: a few big soft discs of rosy light, barely moving.
    backdrop(
        maxParticles=20, rate=2.5, bursts=[{"time": 0, "count": 6}],
        lifetime=8, lifetimeVariance=3, speed=6, speedVariance=4, angleVariance=180,
        startColor=[1, 0.9, 0.97, 0], endColor=[1, 0.88, 0.96, 0.6], endColorVariance=[0, 0.04, 0.03, 0.1],
        startSize=170, startSizeVariance=40, endSize=50, endSizeVariance=12, texture=DOT, blend="normal"),
    # 13: pink-lilac stars falling slowly, each turning as it goes.
    backdrop(
        maxParticles=34, rate=5, bursts=[{"time": 0, "count": 10}],
        lifetime=6.5, lifetimeVariance=2, speed=20, speedVariance=6, angle=100, angleVariance=10,
        startColor=[1, 0.7, 0.92, 1], startColorVariance=[0, 0.08, 0.05, 0], endColor=[0.95, 0.65, 1, 0],
        startSize=18, startSizeVariance=4, endSize=54, endSizeVariance=12,
        startRotation=0, startRotationVariance=180, endRotation=180, endRotationVariance=90, texture=STAR,
        blend="normal"),
    # 14: iridescent soap bubbles carried up and to the right.
    backdrop(
        maxParticles=22, rate=3, bursts=[{"time": 0, "count": 6}],
        lifetime=7, lifetimeVariance=2, speed=30, speedVariance=10, angle=-30, angleVariance=15,
        gravityY=-2,
        startColor=[0.95, 0.9, 1, 1], startColorVariance=[0.05, 0.1, 0, 0],
        endColor=[1, 0.85, 1, 0.1], endColorVariance=[0, 0.15, 0, 0],
        startSize=26, startSizeVariance=6, endSize=80, endSizeVariance=20, texture=BUBBLE, blend="normal"),
    # 15: rosy glows drifting slowly away from the middle of the screen, like a long breath out.
    backdrop(
        maxParticles=32, rate=6, bursts=[{"time": 0, "count": 8}],
        lifetime=5.5, lifetimeVariance=1.5, speed=4, speedVariance=3, angleVariance=180,
        radialAcceleration=7, radialAccelerationVariance=2,
        startColor=[1, 0.8, 0.9, 1], endColor=[1, 0.7, 0.85, 0],
        startSize=8, startSizeVariance=2, endSize=34, endSizeVariance=8, texture=SPARK),
]

# The board's effects stand at a cell centre (cells are 70 units); the back layer is drawn under the jewels,
# so those reach past the cell to be seen. They run until the board stops them or their duration ends.
BOARD = {
    # Hot sparks spraying round an exploding jewel while its line blinks and spins (the board stops it).
    "ef_eat_1": dict(
        maxParticles=60, rate=70,
        lifetime=0.7, lifetimeVariance=0.15, speed=230, speedVariance=50, angleVariance=180,
        areaWidth=20, areaHeight=20, radialAcceleration=-150,
        startColor=[1, 0.88, 0.45, 1], startColorVariance=[0, 0.1, 0.15, 0], endColor=[1, 0.45, 0.05, 0.3],
        startSize=38, startSizeVariance=8, endSize=8, endSizeVariance=2, texture=SPARK),
    # A spiral of white-violet stars about the colour clear's origin, for as long as the clear runs.
    "ef_eat_2": dict(
        maxParticles=60, rate=55,
        lifetime=0.9, lifetimeVariance=0.15, speed=140, speedVariance=30, angleVariance=180,
        areaWidth=24, areaHeight=24, tangentialAcceleration=300, tangentialAccelerationVariance=50,
        startColor=[1, 1, 1, 1], endColor=[0.75, 0.45, 1, 0.2],
        startSize=26, startSizeVariance=6, endSize=6, endSizeVariance=2,
        startRotation=0, startRotationVariance=180, endRotation=180, endRotationVariance=90, texture=STAR),
    # One blast over the 3 x 3 cells an exploding jewel clears: fiery glows thrown out and slowing down.
    "burm": dict(
        maxParticles=60, rate=0, duration=0, bursts=[{"time": 0, "count": 48}],
        lifetime=0.6, lifetimeVariance=0.15, speed=320, speedVariance=100, angleVariance=180,
        areaWidth=30, areaHeight=30, radialAcceleration=-350,
        startColor=[1, 0.9, 0.5, 1], startColorVariance=[0, 0.1, 0.15, 0], endColor=[1, 0.35, 0.05, 0.2],
        startSize=40, startSizeVariance=10, endSize=8, endSizeVariance=3, texture=SPARK),
    # Golden stars gathering into the cell where a special jewel is about to be born, until it appears.
    "ef_tiles_effect": dict(
        maxParticles=40, rate=40, duration=1.0, bursts=[{"time": 0, "count": 10}],
        lifetime=0.7, lifetimeVariance=0.15, speed=0, areaWidth=170, areaHeight=170,
        radialAcceleration=-320, radialAccelerationVariance=40,
        startColor=[1, 0.8, 0.25, 0.6], endColor=[1, 0.92, 0.55, 1],
        startSize=24, startSizeVariance=5, endSize=6, endSizeVariance=2,
        startRotation=0, startRotationVariance=180, endRotation=270, endRotationVariance=90, texture=STAR),
}

# Once-only celebrations: the end of a level (screen centre, over the board) and each star counted in the
# result dialog (drawn over the dialog's indigo body). Their particles end small but still lit, so the last
# of the burst stays warm instead of greying out over the dark panels.
ONE_SHOTS = {
    "ef_complete": dict(
        maxParticles=130, rate=0, duration=0.4,
        bursts=[{"time": 0, "count": 70}, {"time": 0.35, "count": 45}],
        lifetime=1.5, lifetimeVariance=0.4, speed=480, speedVariance=170, angleVariance=180,
        areaWidth=60, areaHeight=60, gravityY=150, radialAcceleration=-240,
        startColor=[1, 0.85, 0.35, 1], startColorVariance=[0, 0.12, 0.35, 0], endColor=[1, 0.6, 0.05, 0.3],
        endColorVariance=[0, 0.1, 0.15, 0],
        startSize=36, startSizeVariance=10, endSize=6, endSizeVariance=2,
        startRotation=0, startRotationVariance=180, endRotation=360, endRotationVariance=180, texture=STAR),
    "star": dict(
        maxParticles=30, rate=0, duration=0, bursts=[{"time": 0, "count": 26}],
        lifetime=0.7, lifetimeVariance=0.15, speed=300, speedVariance=80, angleVariance=180,
        areaWidth=40, areaHeight=40, radialAcceleration=-300,
        startColor=[1, 0.88, 0.35, 1], endColor=[1, 0.6, 0.05, 0.3],
        startSize=28, startSizeVariance=6, endSize=5, endSizeVariance=2,
        startRotation=0, startRotationVariance=180, endRotation=240, endRotationVariance=120, texture=STAR),
}


def definition(fields):
    d = dict(DEFAULTS)
    d.update(fields)
    unknown = set(d) - set(DEFAULTS) - {"texture"}
    assert not unknown, "misspelt particle fields: %s" % sorted(unknown)
    return d


def write(name, fields):
    # One field a line, like the format's own example, so a hand edit or a diff reads easily.
    d = definition(fields)
    value = lambda v: json.dumps(v, sort_keys=True, separators=(", ", ": "))
    lines = ["  %s: %s" % (json.dumps(k), value(d[k])) for k in sorted(d)]
    text = "{\n" + ",\n".join(lines) + "\n}\n"
    with open(out_path("data/%s.json" % name), "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main():
    for i, fields in enumerate(BACKDROPS, start=1):
        write("efbg%d" % i, fields)
    for name, fields in list(BOARD.items()) + list(ONE_SHOTS.items()):
        write(name, fields)


if __name__ == "__main__":
    main()
