// What stands in a view's place while its code loads.
import { Spinner } from '../../components/ui';
import './shell.css';

export function ShellLoading() {
  return (
    <div className="shell-loading">
      <Spinner />
    </div>
  );
}
