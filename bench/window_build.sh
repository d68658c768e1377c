# Sourced by the window benchmarks with their arguments: sets `build` to the
# build folder named first and stops unless it holds the windowed tavro_app.
bench_name="$(basename "${BASH_SOURCE[1]}" .sh)"
build="$(cd "${1:?usage: $bench_name.sh BUILD_DIR}" && pwd)"
if [ ! -x "$build/bin/tavro_app" ]; then
  echo "$bench_name: $build/bin/tavro_app is not built (a build with TAVRO_WITH_WINDOW=ON)" >&2
  exit 1
fi
