#!/usr/bin/env python3
"""Edit the translation table.

  transl.py dump  resources/transl.dt > table.tsv     one row per text, a column per language
  transl.py load  table.tsv resources                  writes transl.dt and its template ~transl.dt
  transl.py keys  src                                  texts the code passes to TranslateText
  transl.py missing src resources/transl.dt            keys the table lacks

transl.dt: UTF-8; line 1 the number of languages N; then groups of N lines, one
group per row: language names, language codes, then every English text with
its translations (an empty line = not translated). ~transl.dt is the same table
with one more, empty language for translators.
"""
import re, sys, pathlib

def read_dt(path):
    text = pathlib.Path(path).read_bytes().decode('utf-8-sig')
    lines = re.split(r'\r\n|\n|\r', text)
    if lines and lines[-1] == '':
        lines.pop()
    n = int(lines[0])
    body = lines[1:]
    rows = [body[i:i + n] for i in range(0, len(body) - len(body) % n, n)]
    return n, rows

def write_dt(path, rows):
    n = len(rows[0])
    out = [str(n)]
    for r in rows:
        assert len(r) == n, r
        for cell in r:
            assert '\n' not in cell and '\r' not in cell, cell
            out.append(cell)
    pathlib.Path(path).write_bytes(('\r\n'.join(out) + '\r\n').encode('utf-8'))

LITERAL = r'"(?:[^"\\\n]|\\.)*"'
CALL = re.compile(r'\bTranslateText\(\s*((?:' + LITERAL + r'\s*)+)\)')

def unescape(lit):
    return bytes(lit[1:-1], 'utf-8').decode('unicode_escape').encode('latin-1').decode('utf-8')

def keys(src):
    found = []
    for f in sorted(pathlib.Path(src).rglob('*')):
        if f.suffix not in ('.cpp', '.h', '.hpp'):
            continue
        for m in CALL.finditer(f.read_text(encoding='utf-8')):
            k = ''.join(unescape(l) for l in re.findall(LITERAL, m.group(1)))
            if k not in found:
                found.append(k)
    return found

def main():
    cmd = sys.argv[1]
    if cmd == 'dump':
        _, rows = read_dt(sys.argv[2])
        for r in rows:
            print('\t'.join(r))
    elif cmd == 'load':
        rows = [l.split('\t') for l in pathlib.Path(sys.argv[2]).read_text(encoding='utf-8').splitlines() if l.strip()]
        n = len(rows[0])
        for r in rows:
            r += [''] * (n - len(r))
        out = pathlib.Path(sys.argv[3])
        write_dt(out / 'transl.dt', rows)
        tmpl = [r + [''] for r in rows]
        tmpl[0][-1] = '[NEW_LANGUAGE_NAME]'
        tmpl[1][-1] = '[NEW_LANGUAGE_CODE]'
        write_dt(out / '~transl.dt', tmpl)
    elif cmd == 'keys':
        for k in keys(sys.argv[2]):
            print(k)
    elif cmd == 'missing':
        _, rows = read_dt(sys.argv[3])
        have = {r[0] for r in rows}
        for k in keys(sys.argv[2]):
            if k not in have:
                print(k)

if __name__ == '__main__':
    main()
