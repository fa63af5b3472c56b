#!/bin/sh
# The date(1) format of a clock time as the rest of Tessellon writes it (the locale's short time
# style): 12-hour with AM/PM where the locale's clock has them, and in the C locale, whose short
# style is "3:43 PM" there; else the locale's 24-hour clock.
locale=${LC_ALL:-${LC_TIME:-${LANG:-C}}}
case $locale in
  C | C.* | POSIX) twelve=yes ;;
  *) case $(locale t_fmt 2>/dev/null) in
       *%r* | *%I* | *%l* | *%p*) twelve=yes ;;
       *) twelve=no ;;
     esac ;;
esac
if [ "$twelve" = yes ]; then
  # A narrow no-break space before AM/PM, as the locale's short style has it.
  printf '%%-I:%%M\342\200\257%%p'
else
  printf '%%H:%%M'
fi
