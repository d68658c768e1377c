// The program's version, as the UI shows it. It comes from package.json,
// which a native test keeps equal to the program's own (CMake's project
// version, which the manifest carries).
export { version as APP_VERSION } from "../../package.json";
