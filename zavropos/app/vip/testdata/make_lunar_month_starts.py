#!/usr/bin/python3
# Writes lunar_month_starts.txt: the Gregorian first day of every lunar month from lunar 1900 to 2050,
# with its lunar year and month ("L" marks a leap month), as Debian's python3-lunardate gives
# them. Made once; the lunar conversion's test checks every day of 1901-2049 against it.
import sys
sys.path.insert(0, '/usr/lib/python3/dist-packages')
from lunardate import LunarDate

out = []
for y in range(1900, 2051):
    for m in range(1, 13):
        for leap in (False, True):
            try:
                s = LunarDate(y, m, 1, leap).toSolarDate()
            except ValueError:
                continue
            out.append('%s %d-%02d%s' % (s.isoformat(), y, m, 'L' if leap else ''))
out.append('%s end' % LunarDate(2051, 1, 1).toSolarDate().isoformat())
open(sys.argv[1] if len(sys.argv) > 1 else 'lunar_month_starts.txt', 'w').write('\n'.join(out) + '\n')
