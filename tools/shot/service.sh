# Sourced by the screenshot scripts that need a gemfall-service: a temporary folder, the service on a free
# port of its own, and one run of a shot script with the default keys saved. Needs $build and $out.
work=$(mktemp -d)
service_pid=""
cleanup() {
  [ -n "$service_pid" ] && kill -TERM "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_service() {  # extra flags; sets $url
  mkfifo "$work/ready"
  "$build/server/gemfall-service" --port 0 --bind 127.0.0.1 --database "sqlite:$work/scores.db" "$@" \
    >"$work/ready" 2>"$work/service.log" &
  service_pid=$!
  read -r -t 10 line <"$work/ready" || { echo "gemfall-service did not start" >&2; cat "$work/service.log" >&2; exit 1; }
  url="http://127.0.0.1:${line##*:}"
}

submit() {  # name score telco
  curl -sf -o /dev/null "$url/api/getphone/sendscore.php?appid=10002&username=$1&score=$2&platform=Linux&devicename=Desktop&phone=0&telco=$3&resolution=1280x720&type=1"
}

# The default keys, as the key setup screen saves them, so that arrows and select work at once.
shoot() {  # script out-subdir service-url
  local docs="$work/docs-$2"
  mkdir -p "$docs" "$out/$2"
  printf '%s' '[{"name":"left","keyName":"left"},{"name":"right","keyName":"right"},{"name":"up","keyName":"up"},{"name":"down","keyName":"down"},{"name":"select","keyName":"center"},{"name":"back","keyName":"buttonX"}]' >"$docs/key_setup.sys"
  GEMFALL_SERVICE_URL="$3" "$build/gemfall-shot" --script "tools/shot/scripts/$1" --out "$out/$2" --docs "$docs"
}
