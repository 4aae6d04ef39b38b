#!/usr/bin/env bash
# Brings translations/padex-config_en.ts up to date with the source texts: new Chinese texts
# come in untranslated (lrelease then shows them in Chinese), texts no longer in the code are
# marked obsolete. lupdate (Debian's qt6-l10n-tools) reads padex::Tr as
# QCoreApplication::translate. Translate the new entries with Qt Linguist or by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)
# The program's folders: every one with sources but the tests', benchmarks' and fuzzers'.
mapfile -t dirs < <(git ls-files '*.cpp' '*.h' '*.ui' | grep -Ev '^(tests|bench|fuzz)/' |
                    grep / | cut -d/ -f1 | sort -u)
"$lupdate" -tr-function-alias translate+=Tr -locations none "${dirs[@]}" \
  -ts translations/padex-config_en.ts
