#!/bin/sh
# Strips an installed program as Debian's own packages are stripped: the symbols nobody needs,
# and the compiler's notes (.comment, .note) that only make builds differ.
exec strip --remove-section=.comment --remove-section=.note --strip-unneeded "$@"
