import { viewHead } from '../widgets.js';

export function render(view) {
  view.append(viewHead('DEPLOYING', '正在部署服务器', '自动下载 Java 与服务端核心，全程无需手动配置'));
}
