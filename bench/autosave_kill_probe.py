#!/usr/bin/env python3
"""Kills the editing window at random moments and checks what the adjustment
store kept.

  autosave_kill_probe.py BUILD_DIR PHOTO_A PHOTO_B [runs=50]

Each run starts build/bin/autosave_kill_probe (the real window, offscreen) on
a home of its own that persists across runs, waits until it has the photo on
screen, lets it edit for 1 to 12 s and kills it with SIGKILL. Then, for both
photos: the stored chain must be a whole file (read by tavelo-cli), its values
must be values that were on screen, and the edits lost (the time from the
first edit the store does not hold to the kill) are measured. Temporaries
left by a kill during a write are counted; the next start must sweep them.
"""
import hashlib, os, random, shutil, signal, subprocess, sys, tempfile, time

build, photo_a, photo_b = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
runs = int(sys.argv[4]) if len(sys.argv) > 4 else 50
probe = os.path.join(build, 'bin', 'autosave_kill_probe')
cli = os.path.join(build, 'bin', 'tavelo-cli')
home = tempfile.mkdtemp(prefix='killprobe-')
env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + '/.config', XDG_DATA_HOME=home + '/.local/share',
           XDG_CACHE_HOME=home + '/.cache', QT_QPA_PLATFORM='offscreen', TMPDIR=home)
nde = None


def key_of(path):
    return hashlib.md5(open(path, 'rb').read()).hexdigest().upper()


def stored(path):
    """(exposure, contrast) stored for a photo, None without a file; raises on a damaged file."""
    f = os.path.join(nde, key_of(path) + '.ndeg')
    if not os.path.exists(f):
        return None
    out = subprocess.run([cli, 'chain', 'show', f], capture_output=True, text=True)
    if out.returncode != 0:
        raise RuntimeError('damaged chain file: ' + out.stderr.strip())
    text = out.stdout.splitlines()[2].split('\t')[1]  # the light slot
    get = lambda p: int(subprocess.run([cli, 'effect', 'get', text, p], capture_output=True, text=True).stdout)
    return get('BRIGHTNESSCONTRASTEXPOSURE_EXPOSURE'), get('BRIGHTNESSCONTRASTEXPOSURE_CONTRAST')


worst_loss, losses, damaged, not_shown, temporaries, sweeps_failed = 0, [], 0, 0, 0, 0
for run in range(runs):
    log = os.path.join(home, 'log%d' % run)
    before = {p: (stored(p) if nde else None) for p in (photo_a, photo_b)}
    proc = subprocess.Popen([probe, photo_a, photo_b, log, str(run)], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while not (os.path.exists(log) and os.path.getsize(log) > 0):
        time.sleep(0.02)
        if proc.poll() is not None:
            sys.exit('probe ended early')
    if nde is None:
        nde = os.path.join(home, 'Documents', 'Tavelo', 'NDE')
    # The previous run's temporaries are gone once the window has started.
    if any(n.startswith('.~tavelo-') for n in os.listdir(nde)) if os.path.isdir(nde) else False:
        sweeps_failed += 1
    time.sleep(random.uniform(1.0, 12.0))
    proc.send_signal(signal.SIGKILL)
    killed = time.time() * 1000
    proc.wait()
    temporaries += sum(1 for n in os.listdir(nde) if n.startswith('.~tavelo-')) if os.path.isdir(nde) else 0
    # What each photo showed: its values in order, with their times.
    shown = {photo_a: [], photo_b: []}
    for line in open(log, 'rb').read().decode('utf-8', 'replace').splitlines():
        t, rest = line.split(' ', 1)
        path, e, c = rest.rsplit(' ', 2)
        if int(e) > 0:
            shown[path].append((int(t), (int(e), int(c))))
    for p in (photo_a, photo_b):
        try:
            now = stored(p)
        except RuntimeError as err:
            damaged += 1
            print('run', run, err)
            continue
        values = shown[p]
        if not values:
            continue
        # The last time the stored values were on screen; the edits after it are lost.
        idx = max((i for i, (_, v) in enumerate(values) if v == now), default=None)
        if idx is None:
            if now != before[p]:
                not_shown += 1
                print('run', run, os.path.basename(p), 'stored', now, 'never shown')
            first_lost = values[0][0]
        else:
            first_lost = values[idx + 1][0] if idx + 1 < len(values) else None
        loss = 0 if first_lost is None else killed - first_lost
        losses.append(loss)
        worst_loss = max(worst_loss, loss)

losses.sort()
print('runs %d, files checked %d, damaged %d, values never shown %d' % (runs, len(losses), damaged, not_shown))
print('edits lost (ms): median %.0f, 90th %.0f, worst %.0f' %
      (losses[len(losses) // 2], losses[int(len(losses) * 0.9)], worst_loss))
print('temporaries left by kills %d, not swept at the next start %d' % (temporaries, sweeps_failed))
shutil.rmtree(home, ignore_errors=True)
