// The version text the UI shows. It comes from package.json, which a native
// test keeps equal to the program's own version (CMake's project version).
export { version as APP_VERSION } from "../../package.json";
