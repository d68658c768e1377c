/** The UI's own copy of the program's version, equal to the manifest's. */
export const APP_VERSION = "0.14.0";
