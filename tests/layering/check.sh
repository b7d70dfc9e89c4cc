#!/usr/bin/env bash
# Every include of ours names a folder its own folder may use: a lower layer
# never includes a higher one. Prints a file for each wrong-way pair of
# folders and fails.
set -euo pipefail
src=${1:?usage: check.sh SRC_DIR}

low="Support Platform Engine Models Theme"
session="$low Shell Blocks Terminal"
services="$session History Account Providers"
models="$services Workspace Assistant Explorer Permissions Updates"

declare -A may=(
  [Support]="Support"
  [Platform]="Support Platform"
  [Engine]="Support Engine"
  [Models]="Support Platform Models"
  [Theme]="Support Platform Theme"
  [Shell]="Support Platform Engine Models Shell"
  [Blocks]="Support Platform Engine Models Theme Blocks"
  [Terminal]="$session"
  [History]="$session History"
  [Account]="$session Account"
  [Providers]="$session Providers"
  [Workspace]="$models"
  [Assistant]="$services Assistant"
  [Explorer]="$services Explorer"
  [Permissions]="$services Permissions"
  [Updates]="$services Updates"
  [UI]="$models UI"
  [app]="$models UI app"
)

# One pass over every include: "folder used" pairs, each checked once.
status=0
while read -r folder used where; do
  allowed=${may[$folder]:-}
  if [ -z "$allowed" ]; then
    echo "$where: folder $folder has no place in the layers"
    status=1
    continue
  fi
  case " $allowed " in
    *" $used "*) ;;
    *) echo "$where includes $used/, which $folder may not use"; status=1 ;;
  esac
done < <(cd "$src" && grep -rE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' . |
  sed -E 's|^\./(([^/]+)/[^:]*):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)/.*|\2 \3 \1|' |
  sort -u -k1,2)
exit $status
