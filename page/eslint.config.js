import js from '@eslint/js';
import prettier from 'eslint-config-prettier';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';

// Core ESLint does not count a component named in JSX as a use of its
// variable; this marks it used, as a plain call would.
const jsx = {
  rules: {
    'uses-vars': {
      meta: { type: 'problem', schema: [] },
      create(context) {
        return {
          JSXOpeningElement(node) {
            let name = node.name;
            while (name.type === 'JSXMemberExpression') name = name.object;
            if (name.type !== 'JSXIdentifier') return;
            // <div> is an element of the document, <Foo> and <foo.Bar> are variables.
            if (node.name.type === 'JSXIdentifier' && /^[a-z]/.test(name.name)) return;
            context.sourceCode.markVariableAsUsed(name.name, node);
          },
        };
      },
    },
  },
};

// The recommended rule sets only; layout is Prettier's.
export default [
  { ignores: ['dist/', 'dist-native/'] },
  js.configs.recommended,
  {
    files: ['**/*.{js,jsx,mjs}'],
    languageOptions: {
      ecmaVersion: 'latest',
      sourceType: 'module',
      parserOptions: { ecmaFeatures: { jsx: true } },
    },
    plugins: { jsx },
    rules: {
      'jsx/uses-vars': 'error',
      // ({ dropped, ...kept }) is how a field is left out of a copy.
      'no-unused-vars': ['error', { ignoreRestSiblings: true }],
    },
  },
  {
    files: ['src/**/*.{js,jsx}'],
    languageOptions: { globals: globals.browser },
  },
  {
    files: ['src/**/*.jsx'],
    plugins: { 'react-hooks': reactHooks },
    rules: reactHooks.configs.recommended.rules,
  },
  {
    // Build-time helpers and the build's own configuration run in Node.
    files: ['src/**/*.node.js', 'vite.config.js', 'vite.native.config.js'],
    languageOptions: { globals: globals.node },
  },
  {
    // The tests run in Node, some against jsdom, some driving a browser whose
    // callbacks see the page's globals.
    files: ['test/**/*.{js,jsx,mjs}'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  // The page benchmark, linted from the repository root (npm run lint): its
  // runners in Node, its driver a classic script inside the page.
  {
    files: ['bench/page/**/*.mjs'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  {
    files: ['bench/page/**/*.js'],
    languageOptions: { sourceType: 'script', globals: globals.browser },
  },
  prettier,
];
