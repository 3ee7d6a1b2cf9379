// ESLint over the project's own JavaScript: the page (site/), the web tooling beside this file, its
// tests and the benchmark's driver (bench/). scripts/lint.sh runs it from the repository's root,
// over the files git lists, with this file named by --config.
import { fileURLToPath } from 'node:url';
import js from '@eslint/js';
import prettier from 'eslint-config-prettier';
import globals from 'globals';

// Patterns are taken from the repository's root whichever folder ESLint is started in, since
// bench/ lies beside web/ rather than under it.
const root = fileURLToPath(new URL('..', import.meta.url));

export default [
  // What git ignores, which ESLint does not read for itself: the builds (with emscripten's
  // vazode_core.js) and the installed packages (with EmulatorJS's files).
  { basePath: root, ignores: ['build/', 'build-*/', '**/node_modules/'] },
  js.configs.recommended,
  {
    basePath: root,
    files: ['web/site/**/*.js'],
    ignores: ['web/site/core-worker.js', 'web/site/sw.js'],
    languageOptions: { globals: globals.browser },
  },
  {
    basePath: root,
    files: ['web/site/core-worker.js'],
    languageOptions: { globals: globals.worker },
  },
  // Registered as a classic script (no type "module"), as every browser takes a service worker.
  {
    basePath: root,
    files: ['web/site/sw.js'],
    languageOptions: { sourceType: 'script', globals: globals.serviceworker },
  },
  {
    basePath: root,
    files: ['web/*.{js,mjs}', 'web/tests/**/*.mjs', 'bench/**/*.mjs'],
    languageOptions: { globals: globals.node },
  },
  // These drive a browser, and the functions they hand it to run (page.evaluate and the like) name
  // the page's own globals.
  {
    basePath: root,
    files: ['web/tests/page.test.mjs', 'web/tests/emulatorjs.mjs', 'bench/web.mjs'],
    languageOptions: { globals: globals.browser },
  },
  // Off: ESLint's rules of layout, which would fight Prettier over what it lays out.
  prettier,
  {
    basePath: root,
    rules: {
      // Destructuring a key out with a rest sibling is how a copy without that key is made.
      'no-unused-vars': ['error', { ignoreRestSiblings: true }],
      // Prettier wraps code at 100 columns but leaves a comment as it is written.
      'max-len': ['error', { code: 1000, comments: 100, ignoreUrls: true }],
    },
  },
];
