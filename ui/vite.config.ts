import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// A benchmark build (VITE_TAVRO_BENCH=1) uses React's profiling build, so the
// workspace's Profilers report commit durations (see src/app/benchProbe.tsx).
const bench = process.env.VITE_TAVRO_BENCH === "1";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  resolve: { alias: bench ? [{ find: /^react-dom\/client$/, replacement: "react-dom/profiling" }] : [] },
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
  worker: {
    format: "es",
    rolldownOptions: {
      output: {
        // WebKit does not count a module worker's own script as loaded: a chunk
        // importing the entry evaluates it again, and that copy takes over
        // `onmessage` with an empty highlighter. So the entry's static imports
        // go into a chunk of their own, and no other chunk imports the entry.
        codeSplitting: { groups: [{ name: "highlighter", tags: ["$initial"], test: (id) => !/[\\/]highlight\.worker\.ts$/.test(id) }] },
      },
    },
  },
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    environment: "node",
  },
});
