# SPDX-License-Identifier: MIT
# The window bench's tables from its raw lines (run.sh writes them): times,
# paired ratios to feh (and to an older build), memory against its goal, and
# the viewer's breakdown from its stage marks.
import statistics
import sys

raw, md = sys.argv[1], sys.argv[2]
rows = {}
order = []
for line in open(raw):
    parts = line.split()
    f, prog = parts[0], parts[1]
    kv = dict(p.split('=', 1) for p in parts[2:] if '=' in p)
    if (f, prog) not in rows:
        order.append((f, prog))
    rows.setdefault((f, prog), []).append(kv)


def times(runs, key):
    return {r['round']: float(r[key]) for r in runs if r.get(key, 'none') not in ('none', '')}


def med(xs):
    return statistics.median(xs) if xs else None


def fmt(x, digits=1):
    return '—' if x is None else f'{x:.{digits}f}'


out = ['| picture | program | first, median (min) ms | step, median (min) ms | × feh first | × feh step '
       '| × before first | × before step | peak MiB | goal MiB | threads |',
       '|---|---|---|---|---|---|---|---|---|---|---|']
for f, prog in order:
    runs = rows[(f, prog)]
    first, step = times(runs, 'ms'), times(runs, 'step_ms')
    hwm = [int(r['hwm_kib']) for r in runs if r.get('hwm_kib', '?').isdigit()]
    threads = ','.join(sorted({r.get('threads', '?') for r in runs}))

    def paired(other, key):
        theirs = times(rows.get((f, other), []), key)
        ours = times(runs, key)
        q = [ours[k] / theirs[k] for k in ours if k in theirs and theirs[k] > 0]
        return med(q)

    goal = ''
    if prog != 'feh' and 'width' in runs[0]:
        r = runs[0]
        w, h = int(r['width']), int(r['height'])
        packed = 40 + 4 * int(r['palette']) + int(r['sizeimage'])
        goal = fmt((packed + w * h * 4) / 2**20 + 8)
    fv = sorted(first.values())
    sv = sorted(step.values())
    out.append(f'| {f} | {prog} | {fmt(med(fv))} ({fmt(fv[0] if fv else None)}) | {fmt(med(sv))} '
               f'({fmt(sv[0] if sv else None)}) '
               f'| {fmt(paired("feh", "ms"), 2) if prog != "feh" else ""} '
               f'| {fmt(paired("feh", "step_ms"), 2) if prog != "feh" else ""} '
               f'| {fmt(paired("before", "ms"), 2) if prog == "vistrel" else ""} '
               f'| {fmt(paired("before", "step_ms"), 2) if prog == "vistrel" else ""} '
               f'| {fmt(med(hwm) / 1024 if hwm else None)} | {goal} | {threads} |')

# The breakdown: the medians of the viewer's marks, ms from exec for the
# first picture and from the key for the step.
FIRST = [('main', 'main'), ('display up', 'display-up'), ('file open', 'open'), ('conversion starts', 'convert'),
         ('converted', 'converted'), ('host window', 'created'), ('mapped', 'mapped'),
         ('first Present', 'present'), ('sent', 'sent'), ('exposed', 'exposed')]
STEP = [('file open', 'open'), ('conversion starts', 'convert'), ('converted', 'converted'),
        ('Present', 'present'), ('sent', 'sent')]


def marks(r):
    items = []
    for item in r.get('marks', '').split(','):
        if ':' in item:
            name, ms = item.rsplit(':', 1)
            items.append((name, float(ms)))
    return items


out += ['', 'The viewer\'s stages, medians in ms: from exec to each mark of the first picture, then '
        'from the key to each mark of the step ("pixels": seen on the screen).', '',
        '| picture | ' + ' | '.join(n for n, _ in FIRST) + ' | pixels | step: ' +
        ' | '.join(n for n, _ in STEP) + ' | pixels |',
        '|---|' + '---|' * (len(FIRST) + len(STEP) + 2)]
for f, prog in order:
    if prog != 'vistrel':
        continue
    firsts = {n: [] for _, n in FIRST}
    steps = {n: [] for _, n in STEP}
    px, spx = [], []
    for r in rows[(f, prog)]:
        m = marks(r)
        key = next((t for n, t in m if n == 'key'), None)
        before_key = [(n, t) for n, t in m if key is None or t < key]
        after_key = [(n, t - key) for n, t in m if key is not None and t >= key]
        # The picture's own marks come after the display's start (the
        # command line's names are looked at before it).
        up = next((t for k, t in before_key if k == 'display-up'), 0.0)
        for n in firsts:
            t = next((t for k, t in before_key if k == n and (n in ('main', 'display-up') or t >= up)), None)
            if t is not None:
                firsts[n].append(t)
        for n in steps:
            t = next((t for k, t in after_key if k == n), None)
            if t is not None:
                steps[n].append(t)
        if r.get('ms', 'none') != 'none':
            px.append(float(r['ms']))
        if r.get('step_ms', 'none') != 'none':
            spx.append(float(r['step_ms']))
    out.append(f'| {f} | ' + ' | '.join(fmt(med(firsts[n])) for _, n in FIRST) + f' | {fmt(med(px))} | ' +
               ' | '.join(fmt(med(steps[n])) for _, n in STEP) + f' | {fmt(med(spx))} |')

text = '\n'.join(out) + '\n'
print(text)
open(md, 'w').write(text)
