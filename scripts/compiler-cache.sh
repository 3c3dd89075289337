# Sourced by the build scripts: compile through ccache when it is installed,
# so a second build of the same sources, in this folder or in a fresh clone
# elsewhere, takes its objects from the cache. Sets `compiler_launcher` to
# the CMake option naming it (empty without ccache).
compiler_launcher=()
if command -v ccache > /dev/null; then
  compiler_launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths below the checkout are hashed relative to it and the build folder
  # is not hashed, so another clone's build hits the same entries.
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
  export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
fi
