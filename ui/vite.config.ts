import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  // The desktop program serves the build under its own origin; relative
  // asset paths keep the page working wherever it is mounted.
  base: "./",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    // Grammars are large by nature; they load on demand, one chunk each.
    chunkSizeWarningLimit: 2048,
  },
  // The highlighter worker loads its grammars on demand, which needs ES workers.
  worker: { format: "es" },
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    environment: "node",
  },
});
