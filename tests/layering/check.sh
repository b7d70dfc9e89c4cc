#!/usr/bin/env bash
# Every include of ours names a folder its own folder may use: a lower layer
# never includes a higher one. Prints each wrong-way include and fails.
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

status=0
while IFS= read -r -d '' file; do
  rel=${file#"$src"/}
  folder=${rel%%/*}
  allowed=${may[$folder]:-}
  if [ -z "$allowed" ]; then
    echo "$rel: folder $folder has no place in the layers"
    status=1
    continue
  fi
  while IFS= read -r used; do
    case " $allowed " in
      *" $used "*) ;;
      *) echo "$rel includes $used/, which $folder may not use"; status=1 ;;
    esac
  done < <(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^/"]*\)/.*|\1|p' "$file" | sort -u)
done < <(find "$src" -mindepth 2 \( -name '*.h' -o -name '*.cpp' \) -print0)
exit $status
