/** The program's version, as the manifest gives it. */
export const APP_VERSION = "0.14.0";
