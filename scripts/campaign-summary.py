#!/usr/bin/env python3
"""Prints the table of a long run (scripts/long-tests.sh) from ctest's JUnit file: per
campaign its result, its time, the cases the case watch counted (heapcheck.h prints one line
per test of a program) and the most processor time one case took. A campaign without the
watch (a Python fixture writer) shows the last line it printed instead.

    campaign-summary.py campaigns.xml
"""
import re
import sys
import xml.etree.ElementTree as ET

TALLY = re.compile(r'^case watch: (\S+): (\d+) cases in (\d+) s; the most processor time of one: (\d+) ms, "(.*)"$',
                   re.M)
STOPPED = re.compile(r'^case watch: (the case after .*)$', re.M)
PROGRESS = re.compile(r'^case watch: (\d+) cases of this test ended', re.M)


def row(case):
    name = case.get('name')
    out = case.findtext('system-out') or ''
    if case.find('skipped') is not None:
        result = 'not run'
    elif case.find('failure') is not None or case.find('error') is not None or case.get('status') == 'fail':
        result = 'FAILED'
    else:
        result = 'passed'
    tallies = TALLY.findall(out)
    said = ''
    if tallies:
        cases = sum(int(t[1]) for t in tallies)
        most = max(tallies, key=lambda t: int(t[3]))
        said = '%d test(s); most processor time of one case %s ms (%s)' % (len(tallies), most[3], most[4][:40])
    else:
        cases = None
        lines = [l.strip() for l in out.splitlines() if l.strip()]
        said = lines[-1][:70] if lines else ''
    stopped = STOPPED.findall(out)
    if stopped:
        said = stopped[-1][:110]
    if result != 'passed' and not tallies:
        # A stopped campaign still tells how far it came.
        done = PROGRESS.findall(out)
        if done:
            cases = int(done[-1])
            said = 'stopped after %s cases of its last test; ' % done[-1] + said
    return name, result, float(case.get('time') or 0), cases, said


SHARD = re.compile(r'^(.*)_shard\d+$')


def joined(rows):
    """One row for the shards of a campaign (cmake's norva_test_campaign_shards): passed
    when every shard passed, the longest shard's time, the cases of all."""
    shards = {}
    out = []
    for r in rows:
        m = SHARD.match(r[0])
        if m:
            shards.setdefault(m.group(1), []).append(r)
        else:
            out.append(r)
    for name, parts in shards.items():
        failed = [p for p in parts if p[1] != 'passed']
        counted = [p[3] for p in parts if p[3] is not None]
        said = '%d shards; ' % len(parts) + '; '.join('%s %s' % (p[0][len(name) + 1:], p[4]) for p in failed or parts[:1])
        out.append((name, failed[0][1] if failed else 'passed', max(p[2] for p in parts),
                    sum(counted) if counted else None, said))
    return out


def main():
    tree = ET.parse(sys.argv[1])
    rows = sorted(joined([row(c) for c in tree.iter('testcase')]), key=lambda r: r[0])
    print('\n%-30s %-8s %9s %10s  %s' % ('campaign', 'result', 'time (s)', 'cases', 'notes'))
    for name, result, took, cases, said in rows:
        print('%-30s %-8s %9.0f %10s  %s' % (name, result, took, '-' if cases is None else '{:,}'.format(cases),
                                              said))
    failed = sum(1 for r in rows if r[1] != 'passed')
    print('\n%d campaigns, %d passed, %d not passed' % (len(rows), len(rows) - failed, failed))


if __name__ == '__main__':
    main()
